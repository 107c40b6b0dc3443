#include "sim/memory.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "d50/parameters.h"

namespace sim {
namespace {

// Invented names: the bank a user might have built up, in the synthesizer's character set.
constexpr const char* kNames[kPatches] = {
    "Velvet Horizon", "Glass Harp",       "Copper Bells",    "Night Choir",    "Solar Wind Pad",  "Brass Section 2",
    "Deep Sub Bass",  "Frozen Lake",      "Marimba Dust",    "Analog Sweep",   "Cathedral Organ", "Crystal Rain",
    "Warm Strings",   "Nylon Pluck",      "Steel Drum Isle", "Thunder Hit",    "Breathy Flute",   "Slap Bass 1985",
    "Chime Cascade",  "Dark Matter",      "Soft Rhodes",     "Fifth Lead",     "Harpsichord 2",   "Ocean Floor",
    "Sitar Dream",    "Synth Brass Stab", "Bowed Glass",     "Kalimba Drops",  "Hollow Voices",   "Wah Clav",
    "Tubular Bells",  "Arctic Choir",     "Fat Saw Lead",    "Pizzicato Hall", "Vibes Mellow",    "Star Field",
    "Picked Bass",    "Airy Piano",       "Calliope",        "Gamelan Gongs",  "Pan Flute Mist",  "Octave Strings",
    "Rubber Bass",    "Twilight Pad",     "Echo Bells 3",    "Jazz Organ",     "Shimmer Sweep",   "Koto Garden",
    "Digital Harp",   "Low Drone 440",    "Trumpet Solo",    "Noise Wave",     "Sparkle Keys",    "Mallet Tree",
    "Dusty Choir",    "Sync Lead 7",      "Cello Section",   "Metal Pluck",    "Ambient Wash",    "Bell Piano",
    "Fretless Bass",  "Sunrise Pad",      "Lo-Fi Strings",   "Finale Hit",
};

// A small deterministic generator (xorshift32), so every start holds the same bank.
uint32_t next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

}  // namespace

uint8_t encode_name_char(char c) {
  const int code = d50::encode_name_char(c);
  return code < 0 ? 0 : uint8_t(code);
}

char decode_name_char(uint8_t code) { return d50::decode_name_char(code); }

std::string factory_name(size_t patch) {
  std::string name = patch < kPatches ? kNames[patch] : "";
  name.resize(kNameChars, ' ');
  return name;
}

void Memory::factory_reset() {
  uint32_t seed = 0x0D50D50Du;
  // Parameter values of a D-50 mostly lie in 0-100; keep the data plausible, and each
  // parameter within its range, as the synthesizer's own patches are.
  for (auto& b : bank) b = uint8_t(next(seed) % 101);
  for (size_t p = 0; p < kPatches; ++p) {
    for (const d50::Param& param : d50::kParams)
      bank[p * kPatchBytes + size_t(param.byte())] %= uint8_t(param.max() + 1);
    std::string name = factory_name(p);
    for (size_t i = 0; i < kNameChars; ++i) bank[p * kPatchBytes + kNameOffset + i] = encode_name_char(name[i]);
  }
  load_patch_to_temp(0);
}

void Memory::load_patch_to_temp(size_t patch) {
  if (patch >= kPatches) return;
  std::copy_n(bank.begin() + std::ptrdiff_t(patch * kPatchBytes), kPatchBytes, temp.begin());
}

static std::string decode_name(const uint8_t* codes) {
  std::string s;
  for (size_t i = 0; i < kNameChars; ++i) s += decode_name_char(codes[i]);
  return s;
}

std::string Memory::patch_name(size_t patch) const {
  if (patch >= kPatches) return {};
  return decode_name(bank.data() + patch * kPatchBytes + kNameOffset);
}

std::string Memory::temp_name() const { return decode_name(temp.data() + kNameOffset); }

bool Memory::set_value(const std::string& assignment, std::string& error) {
  const size_t colon = assignment.find(':'), eq = assignment.find('=');
  if (colon == std::string::npos || eq == std::string::npos || eq < colon)
    return error = "\"" + assignment + "\" is not N:NAME=VALUE", false;
  const std::string which = assignment.substr(0, colon), name = assignment.substr(colon + 1, eq - colon - 1),
                    text = assignment.substr(eq + 1);
  size_t first = 0, last = kPatches - 1;
  if (which != "all") {
    char* end = nullptr;
    const long n = std::strtol(which.c_str(), &end, 10);
    if (which.empty() || *end != '\0' || n < 1 || n > long(kPatches))
      return error = "\"" + which + "\" is not a patch 1-64 or all", false;
    first = last = size_t(n - 1);
  }
  const d50::Param* param = d50::find_param(name);
  const d50::NameField* field = d50::find_name_field(name);
  int value = 0;
  if (!param && !field) return error = "no parameter " + name, false;
  if (param && !d50::parse_shown(*param, text, value))
    return error = name + ": \"" + text + "\" is outside its range, " + d50::range_text(*param), false;
  for (size_t p = first; p <= last; ++p) {
    std::span<uint8_t, kPatchBytes> patch(bank.data() + p * kPatchBytes, kPatchBytes);
    if (field && !d50::put_name(patch, *field, text)) return error = name + ": \"" + text + "\" is not a name", false;
    if (param) patch[size_t(param->byte())] = uint8_t(value);
  }
  return true;
}

bool Memory::area_of(uint32_t address, uint32_t& start, uint32_t& end) {
  if (address >= kTempAddress && address < kTempAddress + kPatchBytes) {
    start = kTempAddress;
    end = kTempAddress + kPatchBytes;
    return true;
  }
  if (address >= kBankAddress && address < kBankAddress + kBankBytes) {
    start = kBankAddress;
    end = kBankAddress + kBankBytes;
    return true;
  }
  return false;
}

uint8_t* Memory::at(uint32_t address) {
  uint32_t start, end;
  if (!area_of(address, start, end)) return nullptr;
  return start == kTempAddress ? &temp[address - start] : &bank[address - start];
}

}  // namespace sim
