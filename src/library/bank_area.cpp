#include "library/bank_area.h"

#include <algorithm>

#include "bank/record_check.h"
#include "exchange/sysex.h"

namespace syxbox::library {

namespace {
constexpr int kAddressBytes = 3;
constexpr int kTailStart = kPatchCount * kPatchBytes;
}  // namespace

BankArea area_of_image(const uint8_t* image) {
  BankArea area{};
  // The placement rule runs on past the last patch into the rest of the area.
  for (int i = 0; i < kBankAreaBytes; ++i) area[i] = image[patch_byte_offset(0, i)];
  return area;
}

Image image_of_area(const BankArea& area) {
  Image image{};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    uint8_t* s = image.data() + slot * kSlotBytes;
    slot_address(slot, s);
    const int n = slot_data_bytes(slot);
    std::copy_n(area.begin() + slot * kFullPacketBytes, n, s + kAddressBytes);
    s[kAddressBytes + n] = kListEnd;
    if (kAddressBytes + n + 1 < kSlotBytes) s[kAddressBytes + n + 1] = kSysexEnd;
  }
  return image;
}

Patch patch_of_area(const BankArea& area, int n) {
  Patch p{};
  std::copy_n(area.begin() + n * kPatchBytes, kPatchBytes, p.begin());
  return p;
}

void put_patch(BankArea& area, int n, const Patch& patch) {
  std::copy(patch.begin(), patch.end(), area.begin() + n * kPatchBytes);
}

BankTail tail_of_area(const BankArea& area) {
  BankTail t{};
  std::copy(area.begin() + kTailStart, area.end(), t.begin());
  return t;
}

void put_tail(BankArea& area, const BankTail& tail) { std::copy(tail.begin(), tail.end(), area.begin() + kTailStart); }

}  // namespace syxbox::library
