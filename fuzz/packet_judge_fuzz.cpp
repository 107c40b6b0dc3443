// The judge of what a dump stores and a get keeps: check_slot (and check_bank_image with
// that slot among good ones) and check_patch_record. Input: a byte whose bit 0 picks a bank
// slot or a patch record, a byte for the slot (or bit 0: the part), bytes for the data,
// then (position, value) pairs, each setting one byte of a record that starts good.
//
// Checks: the verdict is good exactly when the record is as the layout has it, written out
// here (the address of that place, 7-bit data, the end bytes, a patch's checksum), and a
// fault named is one the record has.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bank/record_check.h"
#include "fuzz_check.h"

namespace {

using namespace syxbox;

struct Layout {
  uint8_t address[3];
  int data;  // data bytes
  bool patch;
};

Layout layout_of(bool patch, int place) {
  const uint32_t a = patch ? (place == 0 ? 0u : 0x100u) : 0x8000u + 256u * static_cast<uint32_t>(place);
  return {{static_cast<uint8_t>(a >> 14), static_cast<uint8_t>((a >> 7) & 0x7F), static_cast<uint8_t>(a & 0x7F)},
          patch          ? (place == 0 ? 256 : 192)
          : place == 135 ? 128
                         : 256,
          patch};
}

uint8_t roland_sum(const uint8_t* b, int n) {
  unsigned sum = 0;
  for (int i = 0; i < n; ++i) sum += b[i];
  return static_cast<uint8_t>((0u - sum) & 0x7F);
}

// The record as a good dump or get leaves it: address, data, then FFh (and F7h where it
// fits) for a slot, the checksum and F7h for a patch record.
void make_good(const Layout& l, const uint8_t* data, size_t size, uint8_t* r, int room) {
  std::memset(r, 0x33, static_cast<size_t>(room));
  std::memcpy(r, l.address, 3);
  for (int i = 0; i < l.data; ++i)
    r[3 + i] = static_cast<uint8_t>((size ? data[static_cast<size_t>(i) % size] : i) & 0x7F);
  if (l.patch) {
    r[3 + l.data] = roland_sum(r, 3 + l.data);
    r[4 + l.data] = 0xF7;
  } else {
    r[3 + l.data] = 0xFF;
    if (4 + l.data < room) r[4 + l.data] = 0xF7;
  }
}

struct Faults {
  bool address = false, length = false, high = false, end_among_data = false, checksum = false;
  bool any() const { return address || length || high || end_among_data || checksum; }
};

Faults faults_of(const Layout& l, const uint8_t* r, int room) {
  Faults f;
  f.address = std::memcmp(r, l.address, 3) != 0;
  const int judged = 3 + l.data + (l.patch ? 1 : 0);  // the checksum is a 7-bit byte too
  for (int i = 0; i < judged; ++i) {
    if (r[i] == 0xFF || r[i] == 0xF7) f.end_among_data = true;
    else if (r[i] >= 0x80) f.high = true;
  }
  if (l.patch) {
    f.length = r[4 + l.data] != 0xF7;
    f.checksum = r[3 + l.data] != roland_sum(r, 3 + l.data);
  } else {
    f.length = r[3 + l.data] != 0xFF || (4 + l.data < room && r[4 + l.data] != 0xF7);
  }
  return f;
}

bool named_is_there(RecordFault named, const Faults& f) {
  switch (named) {
    case RecordFault::None: return !f.any();
    case RecordFault::Address: return f.address;
    case RecordFault::Length: return f.length || f.end_among_data;
    case RecordFault::NotSevenBit: return f.high;
    case RecordFault::Checksum: return f.checksum;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool patch = data[0] & 1;
  const int place = patch ? data[1] & 1 : data[1] % kSlotCount;
  const size_t data_len = data[2];
  data += 3;
  size -= 3;
  const size_t given = data_len < size ? data_len : size;
  const Layout l = layout_of(patch, place);
  const int room = patch ? kRxRecordBytes : kSlotBytes;
  uint8_t r[kRxRecordBytes > kSlotBytes ? kRxRecordBytes : kSlotBytes];
  make_good(l, data, given, r, room);
  for (size_t i = given; i + 1 < size; i += 2) r[data[i] % room] = data[i + 1];

  const RecordFault named = patch ? check_patch_record(r, place) : check_slot(r, place);
  const Faults f = faults_of(l, r, room);
  if ((named == RecordFault::None) == f.any())
    fuzz::fail(f.any() ? "a bad record judged good" : "a good record judged bad");
  if (!named_is_there(named, f)) fuzz::fail("a fault named that the record does not have");
  if (!patch) {
    static uint8_t image[kBankImageBytes];
    static bool made = false;
    if (!made) {
      for (int p = 0; p < kSlotCount; ++p)
        make_good(layout_of(false, p), nullptr, 0, image + p * kSlotBytes, kSlotBytes);
      made = true;
    }
    uint8_t kept[kSlotBytes];
    std::memcpy(kept, image + place * kSlotBytes, kSlotBytes);
    std::memcpy(image + place * kSlotBytes, r, kSlotBytes);
    RecordFault fault = RecordFault::None;
    const int bad = check_bank_image(image, &fault);
    std::memcpy(image + place * kSlotBytes, kept, kSlotBytes);
    if (bad != (named == RecordFault::None ? -1 : place) || fault != named) fuzz::fail("the image judged otherwise");
  }
  return 0;
}
