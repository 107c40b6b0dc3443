// .d50: 138 F7h-terminated records, one a slot and two that readers skip.
#include "exchange/sysex.h"
#include "formats/records.h"

namespace syxbox::formats {

Contents read_d50(const Bytes& file) {
  Contents c;
  size_t at = 0;
  for (int j = 0; j < kSlotCount; ++j) {
    if (!take_record(file, at, c.bank.bytes.data() + j * kSlotBytes, kSlotBytes)) {
      c.error = "not a whole bank: the file ends after " + std::to_string(j) + " of 136 bank records";
      return c;
    }
  }
  // Records 136 and 137 are not looked at, nor whether they are there.
  RecordFault fault;
  const int bad = check_bank_image(c.bank.bytes.data(), &fault);
  c.error = refusal("bank", bad, fault);
  c.has_bank = c.error.empty();
  return c;
}

Bytes write_d50(const BankImage& bank) {
  Bytes out;
  for (int j = 0; j < kSlotCount; ++j) put_record(out, bank.bytes.data() + j * kSlotBytes, kSlotBytes);
  out.push_back(kSysexEnd);  // records 136 and 137 carry nothing
  out.push_back(kSysexEnd);
  return out;
}

}  // namespace syxbox::formats
