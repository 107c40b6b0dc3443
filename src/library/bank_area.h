// The bank area's 34,688 data bytes (64 patches, then the rest) and the bank image of 136
// slots that carries them.
#pragma once

#include <array>
#include <cstdint>

#include "library/patch_content.h"

namespace syxbox::library {

using BankArea = std::array<uint8_t, kBankAreaBytes>;
using BankTail = std::array<uint8_t, kBankTailBytes>;
using Image = std::array<uint8_t, d50::kBankImageBytes>;

BankArea area_of_image(const uint8_t* image);
// Each slot as a dump stores it: address, data, FFh, then F7h where it fits; the rest zero.
Image image_of_area(const BankArea& area);

Patch patch_of_area(const BankArea& area, int n);
void put_patch(BankArea& area, int n, const Patch& patch);
BankTail tail_of_area(const BankArea& area);
void put_tail(BankArea& area, const BankTail& tail);

}  // namespace syxbox::library
