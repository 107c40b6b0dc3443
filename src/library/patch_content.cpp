#include "library/patch_content.h"

#include <algorithm>

#include "d50/parameters.h"

namespace syxbox::library {

Sound sound_of(const Patch& patch) {
  Sound s{};
  std::copy(patch.begin(), patch.begin() + d50::kPatchNameOffset, s.begin());
  std::copy(patch.begin() + d50::kPatchNameOffset + d50::kPatchNameChars, patch.end(),
            s.begin() + d50::kPatchNameOffset);
  return s;
}

NameCodes name_codes_of(const Patch& patch) {
  NameCodes n{};
  std::copy(patch.begin() + d50::kPatchNameOffset, patch.begin() + d50::kPatchNameOffset + d50::kPatchNameChars,
            n.begin());
  return n;
}

Patch patch_from(const Sound& sound, const NameCodes& name) {
  Patch p{};
  std::copy(sound.begin(), sound.begin() + d50::kPatchNameOffset, p.begin());
  std::copy(name.begin(), name.end(), p.begin() + d50::kPatchNameOffset);
  std::copy(sound.begin() + d50::kPatchNameOffset, sound.end(),
            p.begin() + d50::kPatchNameOffset + d50::kPatchNameChars);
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
  for (uint8_t code : name) s.push_back(d50::decode_name_char(code));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string printable(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return s;
}

std::string counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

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

namespace {

// The bytes of the parameters a comparison reads, in the table's order.
std::vector<int> bytes_of(bool (*wanted)(d50::Block)) {
  std::vector<int> bytes;
  for (const d50::Param& p : d50::kParams)
    if (wanted(p.block)) bytes.push_back(p.byte());
  return bytes;
}

const std::vector<int>& sound_bytes() {
  static const std::vector<int> bytes = bytes_of([](d50::Block) { return true; });
  return bytes;
}

// A tone's partials and then its common block, as the bytes lie: upper and lower alike.
const std::vector<int>& tone_bytes(Tone tone) {
  using d50::Block;
  static const std::vector<int> upper = bytes_of(
      [](Block b) { return b == Block::UpperPartial1 || b == Block::UpperPartial2 || b == Block::UpperCommon; });
  static const std::vector<int> lower = bytes_of(
      [](Block b) { return b == Block::LowerPartial1 || b == Block::LowerPartial2 || b == Block::LowerCommon; });
  return tone == Tone::Upper ? upper : lower;
}

int64_t hash_at(const Patch& patch, const std::vector<int>& bytes) {
  std::vector<uint8_t> values;
  values.reserve(bytes.size());
  for (const int b : bytes) values.push_back(patch[static_cast<size_t>(b)]);
  return content_hash(values.data(), values.size());
}

bool alike_at(const Patch& a, const std::vector<int>& in_a, const Patch& b, const std::vector<int>& in_b) {
  for (size_t i = 0; i < in_a.size(); ++i)
    if (a[static_cast<size_t>(in_a[i])] != b[static_cast<size_t>(in_b[i])]) return false;
  return true;
}

}  // namespace

const char* tone_word(Tone tone) { return tone == Tone::Upper ? "upper" : "lower"; }

int64_t sound_key(const Patch& patch) { return hash_at(patch, sound_bytes()); }
bool same_sound(const Patch& a, const Patch& b) { return alike_at(a, sound_bytes(), b, sound_bytes()); }
int64_t tone_key(const Patch& patch, Tone tone) { return hash_at(patch, tone_bytes(tone)); }
bool same_tone(const Patch& a, Tone in_a, const Patch& b, Tone in_b) {
  return alike_at(a, tone_bytes(in_a), b, tone_bytes(in_b));
}

std::string tone_name(const Patch& patch, Tone tone) {
  std::string name =
      d50::name_of(patch, *d50::find_name_field(tone == Tone::Upper ? "upper.common.name" : "lower.common.name"));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

bool seven_bit(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b < 0x80; });
}

}  // namespace syxbox::library
