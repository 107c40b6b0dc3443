#include "library/bank_area.h"

#include <algorithm>

namespace syxbox::library {

BankArea area_of_image(const uint8_t* image) {
  BankArea area{};
  d50::area_of_image(image, area.data());
  return area;
}

Image image_of_area(const BankArea& area) {
  Image image{};
  d50::image_of_area(area.data(), image.data());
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

void put_tail(BankArea& area, const BankTail& tail) {
  std::copy(tail.begin(), tail.end(), area.begin() + d50::kPatchAreaBytes);
}

}  // namespace syxbox::library
