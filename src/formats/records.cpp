#include "formats/records.h"

namespace syxbox::formats {

namespace {

// Takes the next record from file[at]: at most `room` bytes of it into dest, then `ends`
// F7h where they still fit. False when the file ends before the record's F7h.
bool take_record(ByteView file, size_t& at, uint8_t* dest, int room, int ends) {
  int k = 0;
  for (;;) {
    if (at == file.size()) return false;
    const uint8_t b = file[at++];
    if (b == d50::kSysexEnd) break;
    if (k < room) dest[k] = b;  // a longer record is cut at the end of its room
    ++k;
  }
  for (int e = 0; e < ends && k + e < room; ++e) dest[k + e] = d50::kSysexEnd;
  return true;
}

// Where `records` records of any length and then up to `spare` of at most `spare_room`
// bytes end.
size_t records_end(ByteView file, int records, int spare, int spare_room) {
  size_t at = 0;
  for (int r = 0; r < records + spare; ++r) {
    size_t f7 = at;
    while (f7 < file.size() && file[f7] != d50::kSysexEnd) ++f7;
    if (f7 == file.size() || (r >= records && f7 - at > static_cast<size_t>(spare_room))) break;
    at = f7 + 1;
  }
  return at;
}

void put_record(Bytes& out, const uint8_t* rec, int room) {
  for (int k = 0; k < room && rec[k] != d50::kSysexEnd; ++k) out.push_back(rec[k]);
  out.push_back(d50::kSysexEnd);
}

}  // namespace

int take_bank_records(ByteView file, uint8_t* image) {
  size_t at = 0;
  int j = 0;
  // Records 136 and 137 are not looked at, nor whether they are there.
  while (j < kSlotCount && take_record(file, at, image + j * kSlotBytes, kSlotBytes, 1)) ++j;
  return j;
}

int take_patch_records(ByteView file, uint8_t (*records)[kRxRecordBytes]) {
  size_t at = 0;
  int part = 0;
  // A patch record keeps its own F7h and gets one more after it.
  while (part < 2 && take_record(file, at, records[part], kRxRecordBytes, 2)) ++part;
  return part;
}

void put_bank_records(Bytes& out, const uint8_t* image) {
  for (int j = 0; j < kSlotCount; ++j) put_record(out, image + j * kSlotBytes, kSlotBytes);
  out.push_back(d50::kSysexEnd);  // records 136 and 137 carry nothing
  out.push_back(d50::kSysexEnd);
}

void put_patch_records(Bytes& out, const uint8_t (*records)[kRxRecordBytes]) {
  for (int part = 0; part < 2; ++part) put_record(out, records[part], kRxRecordBytes);
}

long long bank_file_trailing(ByteView file) {
  return static_cast<long long>(file.size() - records_end(file, kSlotCount, 2, kSlotBytes));
}

long long patch_file_trailing(ByteView file) {
  return static_cast<long long>(file.size() - records_end(file, 2, 0, 0));
}

std::string trailing_refusal(const char* what, long long trailing) {
  if (trailing <= kTrailingMargin) return {};
  return std::string("not a ") + what + " file: " + std::to_string(trailing) + " bytes after its records (" +
         std::to_string(kTrailingMargin) + " at most)";
}

std::string refusal(const char* what, int bad, RecordFault fault) {
  if (bad < 0) return {};
  return std::string("not a D-50 ") + what + ": record " + std::to_string(bad) + ": " + record_fault_text(fault);
}

}  // namespace syxbox::formats
