#include "bank/record_check.h"

namespace syxbox {

namespace {

constexpr int kAddressBytes = d50::kAddressBytes;

bool same_address(const uint8_t* bytes, const uint8_t expected[3]) {
  return bytes[0] == expected[0] && bytes[1] == expected[1] && bytes[2] == expected[2];
}

// A record that ends early shows its end byte among the data: that is a length fault, not
// a stray status byte.
RecordFault data_fault(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i)
    if (bytes[i] & 0x80)
      return bytes[i] == kListEnd || bytes[i] == d50::kSysexEnd ? RecordFault::Length : RecordFault::NotSevenBit;
  return RecordFault::None;
}

}  // namespace

void slot_address(int slot, uint8_t out[3]) { d50::slot_address(slot, out); }

void part_address(int part, uint8_t out[3]) {
  d50::address_bytes(part == 0 ? d50::kTempArea : d50::kPart2Address, out);
}

int slot_data_bytes(int slot) { return d50::packet_bytes(slot); }

RecordFault check_slot(const uint8_t* s, int slot) {
  const int n = slot_data_bytes(slot);
  if (RecordFault f = data_fault(s, kAddressBytes + n); f != RecordFault::None) return f;
  uint8_t expected[3];
  slot_address(slot, expected);
  if (!same_address(s, expected)) return RecordFault::Address;
  if (s[kAddressBytes + n] != kListEnd) return RecordFault::Length;
  if (kAddressBytes + n + 1 < kSlotBytes && s[kAddressBytes + n + 1] != d50::kSysexEnd) return RecordFault::Length;
  return RecordFault::None;
}

int check_bank_image(const uint8_t* image, RecordFault* fault) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    RecordFault f = check_slot(image + slot * kSlotBytes, slot);
    if (f != RecordFault::None) {
      if (fault) *fault = f;
      return slot;
    }
  }
  if (fault) *fault = RecordFault::None;
  return -1;
}

RecordFault check_patch_record(const uint8_t* r, int part) {
  const int n = part == 0 ? kPart1DataBytes : kPart2DataBytes;
  const int sum_at = kAddressBytes + n;
  if (RecordFault f = data_fault(r, sum_at + 1); f != RecordFault::None) return f;
  uint8_t expected[3];
  part_address(part, expected);
  if (!same_address(r, expected)) return RecordFault::Address;
  if (r[sum_at + 1] != d50::kSysexEnd) return RecordFault::Length;
  if (d50::checksum(r, sum_at) != r[sum_at]) return RecordFault::Checksum;
  return RecordFault::None;
}

int check_patch_records(const uint8_t records[2][kRxRecordBytes], RecordFault* fault) {
  for (int part = 0; part < 2; ++part) {
    RecordFault f = check_patch_record(records[part], part);
    if (f != RecordFault::None) {
      if (fault) *fault = f;
      return part;
    }
  }
  if (fault) *fault = RecordFault::None;
  return -1;
}

const char* record_fault_text(RecordFault fault) {
  switch (fault) {
    case RecordFault::None: return "good";
    case RecordFault::Address: return "wrong address";
    case RecordFault::Length: return "wrong length";
    case RecordFault::NotSevenBit: return "a byte of 80h or above";
    case RecordFault::Checksum: return "wrong checksum";
  }
  return "unknown fault";
}

}  // namespace syxbox
