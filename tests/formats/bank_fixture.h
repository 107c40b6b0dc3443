// Banks and patches made in the test from known data, and the files that hold them built
// byte by byte here, with addresses and checksums worked out apart from the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d50/parameter_facts.h"

namespace formats_test {

using Bytes = std::vector<uint8_t>;

constexpr int kAreaBytes = 34688;  // the bank area: 135 x 256 + 128
constexpr int kPatchLen = 448;

// (128 - sum mod 128) mod 128, Roland's own statement of it.
inline uint8_t roland_sum(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>((128 - sum % 128) % 128);
}

inline void push_address(Bytes& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value / 16384));
  out.push_back(static_cast<uint8_t>(value / 128 % 128));
  out.push_back(static_cast<uint8_t>(value % 128));
}

// The synthesizer's name codes: A-Z 1-26, a-z 27-52, 1-9 53-61, 0 62, - 63, space 0.
inline uint8_t name_code(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 1);
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 27);
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '1' + 53);
  if (c == '0') return 62;
  if (c == '-') return 63;
  return 0;
}

// "Seed3 Patch-07" padded to 18: a name that tells the bank and the patch.
inline std::string known_name(int seed, int patch) {
  std::string s = "Seed" + std::to_string(seed) + " Patch-" + (patch < 10 ? "0" : "") + std::to_string(patch);
  s.resize(18, ' ');
  return s;
}

// The bank area's 34,688 data bytes: patch p is stream bytes 448p to 448p + 447, its name
// at 384-401 of them; all 7-bit.
inline Bytes known_area(int seed) {
  Bytes area(kAreaBytes);
  for (int i = 0; i < kAreaBytes; ++i) area[i] = static_cast<uint8_t>((i * 31 + seed * 17 + i / 256) & 0x7F);
  for (int p = 0; p < 64; ++p) {
    const std::string name = known_name(seed, p);
    for (int c = 0; c < 18; ++c) area[p * kPatchLen + 384 + c] = name_code(name[c]);
  }
  return area;
}

// The same with every parameter of every patch folded into its range, as the synthesizer's
// own banks are.
inline Bytes valid_area(int seed) {
  Bytes area = known_area(seed);
  for (int p = 0; p < 64; ++p)
    for (int k = 0; k < kPatchLen; ++k)
      if (const int max = d50_facts::max_at(k); max != d50_facts::kNotAParameter) area[p * kPatchLen + k] %= max + 1;
  return area;
}

// A .d50 as the disk menu writes it: per packet its address, data and FFh, then F7h; two
// empty records after the 136.
inline Bytes d50_file(const Bytes& area) {
  Bytes out;
  for (int j = 0; j < 136; ++j) {
    push_address(out, 0x8000 + 256u * j);
    const int n = j == 135 ? 128 : 256;
    out.insert(out.end(), area.begin() + 256 * j, area.begin() + 256 * j + n);
    out.push_back(0xFF);
    out.push_back(0xF7);
  }
  out.push_back(0xF7);
  out.push_back(0xF7);
  return out;
}

// One data message of the D-50: command 12h (DT1) or 42h (DAT).
inline Bytes data_message(uint8_t command, unsigned address, const uint8_t* data, size_t n) {
  Bytes m = {0xF0, 0x41, 0x00, 0x14, command};
  m.reserve(m.size() + 3 + n + 2);
  push_address(m, address);
  m.insert(m.end(), data, data + n);
  m.push_back(roland_sum(m.data() + 5, 3 + n));
  m.push_back(0xF7);
  return m;
}

// Data laid out from `address` in messages of `chunk` bytes.
inline Bytes chunked(const Bytes& data, unsigned address, size_t chunk, uint8_t command = 0x12) {
  Bytes out;
  for (size_t at = 0; at < data.size(); at += chunk) {
    const size_t n = std::min(chunk, data.size() - at);
    const Bytes m = data_message(command, address + static_cast<unsigned>(at), data.data() + at, n);
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

inline Bytes bank_syx(const Bytes& area, size_t chunk = 256, uint8_t command = 0x12) {
  return chunked(area, 0x8000, chunk, command);
}

// Patch p's 448 bytes, cut from the area by the stream rule.
inline Bytes patch_bytes(const Bytes& area, int p) {
  return Bytes(area.begin() + p * kPatchLen, area.begin() + (p + 1) * kPatchLen);
}

// A .vce: address, 256 data bytes, checksum, F7h; address 00-02-00, 192 bytes, checksum, F7h.
inline Bytes vce_file(const Bytes& patch) {
  Bytes out;
  for (int part = 0; part < 2; ++part) {
    Bytes rec;
    push_address(rec, part == 0 ? 0 : 256);
    const int from = part == 0 ? 0 : 256, n = part == 0 ? 256 : 192;
    rec.insert(rec.end(), patch.begin() + from, patch.begin() + from + n);
    rec.push_back(roland_sum(rec.data(), rec.size()));
    rec.push_back(0xF7);
    out.insert(out.end(), rec.begin(), rec.end());
  }
  return out;
}

}  // namespace formats_test
