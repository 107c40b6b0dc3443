#include "formats/records.h"

#include "exchange/sysex.h"

namespace syxbox::formats {

bool take_record(const Bytes& file, size_t& at, uint8_t* dest, int room) {
  int k = 0;
  for (;;) {
    if (at == file.size()) return false;
    const uint8_t b = file[at++];
    if (b == kSysexEnd) break;
    if (k < room) dest[k] = b;  // a longer record is cut at the end of its room
    ++k;
  }
  if (k < room) dest[k] = kSysexEnd;
  return true;
}

void put_record(Bytes& out, const uint8_t* rec, int room) {
  for (int k = 0; k < room && rec[k] != kSysexEnd; ++k) out.push_back(rec[k]);
  out.push_back(kSysexEnd);
}

std::string refusal(const char* what, int bad, RecordFault fault) {
  if (bad < 0) return {};
  return std::string("not a D-50 ") + what + ": record " + std::to_string(bad) + ": " + record_fault_text(fault);
}

}  // namespace syxbox::formats
