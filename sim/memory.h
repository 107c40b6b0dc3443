// The synthesizer's memory as the exchanges see it: the temporary (edit) area and the
// bank area, with the content it has on every start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/sysex.h"

namespace sim {

constexpr size_t kPatchBytes = d50::kPatchBytes;
constexpr size_t kPatches = d50::kPatchCount;
constexpr size_t kBankBytes = d50::kBankAreaBytes;     // 64 patches, then 6,016 bytes of the rest
constexpr size_t kNameOffset = d50::kPatchNameOffset;  // patch bytes 384-401
constexpr size_t kNameChars = d50::kPatchNameChars;
constexpr uint32_t kTempAddress = d50::kTempArea;
constexpr uint32_t kBankAddress = d50::kBankArea;

using TempArea = std::array<uint8_t, kPatchBytes>;
using BankArea = std::array<uint8_t, kBankBytes>;

// The synthesizer's name code: 0 space, 1-26 A-Z, 27-52 a-z, 53-61 '1'-'9', 62 '0', 63 '-'.
uint8_t encode_name_char(char c);  // anything else becomes a space
char decode_name_char(uint8_t code);

// The invented factory names, 18 characters each, blank-padded.
std::string factory_name(size_t patch);

struct Memory {
  TempArea temp{};
  BankArea bank{};

  Memory() { factory_reset(); }
  // Every start holds the same bank; the temporary area holds patch 0.
  void factory_reset();
  void load_patch_to_temp(size_t patch);
  std::string patch_name(size_t patch) const;  // decoded
  std::string temp_name() const;

  // A bank built from known values: "12:upper.p1.tvf.cutoff=71" sets that parameter of
  // patch 12 (1-64, or "all" for every patch) to the value as the synthesizer shows it
  // ("patch.keymode=SPLIT", "upper.common.structure=4"); a name too ("patch.name=Fat Saw").
  // False, with the reason and nothing changed, for anything the parameter table refuses.
  bool set_value(const std::string& assignment, std::string& error);

  // The byte at a 7-bit linear address, or nullptr outside both areas.
  uint8_t* at(uint32_t address);
  // The area [start, end) that holds address, or false.
  static bool area_of(uint32_t address, uint32_t& start, uint32_t& end);
};

}  // namespace sim
