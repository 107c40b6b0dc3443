// The handshake's fixed messages, written out byte by byte: what a test expects on the wire
// or has a synthesizer answer, never taken from the templates the program sends.
#pragma once

#include <cstdint>
#include <vector>

namespace msg {

inline const std::vector<uint8_t> kRq1 = {0xF0, 0x41, 0x00, 0x14, 0x11, 0x00, 0x00, 0x00, 0x00, 0x03, 0x40, 0x3D, 0xF7};
inline const std::vector<uint8_t> kRqd = {0xF0, 0x41, 0x00, 0x14, 0x41, 0x02, 0x00, 0x00, 0x02, 0x0F, 0x00, 0x6D, 0xF7};
inline const std::vector<uint8_t> kWsd = {0xF0, 0x41, 0x00, 0x14, 0x40, 0x02, 0x00, 0x00, 0x02, 0x0F, 0x00, 0x6D, 0xF7};
inline const std::vector<uint8_t> kAck = {0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7};
inline const std::vector<uint8_t> kEod = {0xF0, 0x41, 0x00, 0x14, 0x45, 0xF7};
inline const std::vector<uint8_t> kErr = {0xF0, 0x41, 0x00, 0x14, 0x4E, 0xF7};
inline const std::vector<uint8_t> kRjc = {0xF0, 0x41, 0x00, 0x14, 0x4F, 0xF7};

// The system exclusive messages among `bytes`, each whole from F0h to its F7h (the last
// one cut short when the bytes end before it).
inline std::vector<std::vector<uint8_t>> sysex_messages(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0xF0) continue;
    size_t end = i;
    while (end < bytes.size() && bytes[end] != 0xF7) ++end;
    const size_t stop = end < bytes.size() ? end + 1 : end;
    out.emplace_back(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(stop));
    i = end;
  }
  return out;
}

}  // namespace msg
