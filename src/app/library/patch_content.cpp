#include "app/library/patch_content.h"

#include <algorithm>

namespace syxbox::library {

Sound sound_of(const Patch& patch) {
  Sound s{};
  std::copy(patch.begin(), patch.begin() + kNameOffset, s.begin());
  std::copy(patch.begin() + kNameOffset + kNameChars, patch.end(), s.begin() + kNameOffset);
  return s;
}

NameCodes name_codes_of(const Patch& patch) {
  NameCodes n{};
  std::copy(patch.begin() + kNameOffset, patch.begin() + kNameOffset + kNameChars, n.begin());
  return n;
}

Patch patch_from(const Sound& sound, const NameCodes& name) {
  Patch p{};
  std::copy(sound.begin(), sound.begin() + kNameOffset, p.begin());
  std::copy(name.begin(), name.end(), p.begin() + kNameOffset);
  std::copy(sound.begin() + kNameOffset, sound.end(), p.begin() + kNameOffset + kNameChars);
  return p;
}

int64_t content_hash(const uint8_t* bytes, size_t count) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < count; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return static_cast<int64_t>(h);
}

std::string decoded_name(const NameCodes& name) {
  std::string s;
  for (uint8_t code : name) s.push_back(decode_name_char(code));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string printable(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return s;
}

std::string counted(long long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::vector<uint8_t> pack7(const uint8_t* bytes, size_t count) {
  std::vector<uint8_t> out;
  out.reserve(packed_size(count));
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < count; ++i) {
    acc |= static_cast<uint32_t>(bytes[i] & 0x7F) << bits;
    for (bits += 7; bits >= 8; bits -= 8, acc >>= 8) out.push_back(static_cast<uint8_t>(acc));
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

bool unpack7(const uint8_t* packed, size_t packed_count, uint8_t* out, size_t count) {
  if (packed_count != packed_size(count)) return false;
  uint32_t acc = 0;
  int bits = 0;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    for (; bits < 7; bits += 8) acc |= static_cast<uint32_t>(packed[at++]) << bits;
    out[i] = static_cast<uint8_t>(acc & 0x7F);
    acc >>= 7;
    bits -= 7;
  }
  return acc == 0;  // the padding bits are zero in a packing
}

bool seven_bit(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b < 0x80; });
}

}  // namespace syxbox::library
