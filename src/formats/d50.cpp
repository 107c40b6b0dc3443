// .d50: 138 F7h-terminated records, one a slot and two that readers skip.
#include "formats/records.h"

namespace syxbox::formats {

Contents read_d50(ByteView file) {
  Contents c;
  const int taken = take_bank_records(file, c.bank.bytes.data());
  if (taken < kSlotCount) {
    c.error = "not a whole bank: the file ends after " + std::to_string(taken) + " of 136 bank records";
    c.cut_short = true;
    return c;
  }
  RecordFault fault;
  const int bad = check_bank_image(c.bank.bytes.data(), &fault);
  c.error = refusal("bank", bad, fault);
  if (c.error.empty()) {
    c.trailing_bytes = bank_file_trailing(file);
    c.error = trailing_refusal("bank", c.trailing_bytes);
  }
  c.has_bank = c.error.empty();
  return c;
}

Bytes write_d50(const BankImage& bank) {
  Bytes out;
  put_bank_records(out, bank.bytes.data());
  return out;
}

}  // namespace syxbox::formats
