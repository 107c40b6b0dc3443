// Helpers for driving the simulated synthesizer directly, as the card would.
#pragma once

#include <cstdint>
#include <vector>

#include "rig/messages.h"
#include "sim/synth.h"

namespace simtest {

using msg::kAck;
using msg::kEod;
using msg::kErr;
using msg::kRjc;
using msg::kRq1;
using msg::kRqd;
using msg::kWsd;

// Sends bytes at the MIDI rate starting at start_us; returns when the last has arrived.
inline uint64_t send_paced(sim::Synth& s, const std::vector<uint8_t>& bytes, uint64_t start_us) {
  s.feed(bytes, start_us + 320);
  return start_us + 320 * bytes.size();
}

// A DT1 or DAT message carrying data at a 7-bit address, with its checksum.
inline std::vector<uint8_t> data_msg(uint8_t command, uint8_t a1, uint8_t a2, uint8_t a3,
                                     const std::vector<uint8_t>& data, int sum_error = 0) {
  std::vector<uint8_t> m = {0xF0, 0x41, 0x00, 0x14, command, a1, a2, a3};
  unsigned sum = a1 + a2 + a3;
  for (uint8_t d : data) {
    m.push_back(d);
    sum += d;
  }
  m.push_back(uint8_t((128 - sum % 128 + sum_error) % 128));
  m.push_back(0xF7);
  return m;
}

inline std::vector<uint8_t> values(const std::vector<sim::OutByte>& out) {
  std::vector<uint8_t> v;
  for (const auto& b : out) v.push_back(b.value);
  return v;
}

// The system-exclusive messages in a stream, F0h to F7h (or to the next status byte).
inline std::vector<std::vector<uint8_t>> messages(const std::vector<uint8_t>& stream) {
  std::vector<std::vector<uint8_t>> out;
  for (uint8_t b : stream) {
    if (b >= 0xF8) continue;
    if (b == 0xF0) out.emplace_back();
    else if (b >= 0x80 && b != 0xF7) continue;
    if (!out.empty() && (out.back().empty() || out.back().back() != 0xF7)) out.back().push_back(b);
  }
  return out;
}

// Address and data bytes plus the checksum add up to a multiple of 128.
inline bool checksum_good(const std::vector<uint8_t>& m) {
  if (m.size() < 7 || m.back() != 0xF7) return false;
  unsigned sum = 0;
  for (size_t i = 5; i + 1 < m.size(); ++i) sum += m[i];
  return sum % 128 == 0;
}

}  // namespace simtest
