#include "library/bank_area.h"

#include <algorithm>

namespace syxbox::library {

BankArea area_of_image(const uint8_t* image) {
  BankArea area{};
  for (int i = 0; i < kBankAreaBytes; ++i) area[i] = image[d50::image_offset(i)];
  return area;
}

Image image_of_area(const BankArea& area) {
  Image image{};
  for (int slot = 0; slot < d50::kSlotCount; ++slot) {
    uint8_t* s = image.data() + slot * d50::kSlotBytes;
    d50::slot_address(slot, s);
    const int n = d50::packet_bytes(slot);
    const int end = d50::kAddressBytes + n;
    std::copy_n(area.begin() + slot * d50::kPacketBytes, n, s + d50::kAddressBytes);
    s[end] = d50::kSlotEnd;
    if (end + 1 < d50::kSlotBytes) s[end + 1] = d50::kSysexEnd;
  }
  return image;
}

Patch patch_of_area(const BankArea& area, int n) {
  Patch p{};
  std::copy_n(area.begin() + n * d50::kPatchBytes, d50::kPatchBytes, p.begin());
  return p;
}

void put_patch(BankArea& area, int n, const Patch& patch) {
  std::copy(patch.begin(), patch.end(), area.begin() + n * d50::kPatchBytes);
}

BankTail tail_of_area(const BankArea& area) {
  BankTail t{};
  std::copy(area.begin() + d50::kPatchAreaBytes, area.end(), t.begin());
  return t;
}

void put_tail(BankArea& area, const BankTail& tail) { std::copy(tail.begin(), tail.end(), area.begin() + d50::kPatchAreaBytes); }

}  // namespace syxbox::library
