// Roland system-exclusive messages as the D-50 speaks them: commands, addresses, checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint8_t kSysex = 0xF0;
constexpr uint8_t kEox = 0xF7;
constexpr uint8_t kRoland = 0x41;
constexpr uint8_t kDevice = 0x00;  // channel 1's unit, as it comes from the factory
constexpr uint8_t kModelD50 = 0x14;

enum Command : uint8_t {
  kRQ1 = 0x11,
  kDT1 = 0x12,
  kWSD = 0x40,
  kRQD = 0x41,
  kDAT = 0x42,
  kACK = 0x43,
  kEOD = 0x45,
  kERR = 0x4E,
  kRJC = 0x4F,
};

// Addresses and sizes travel as three 7-bit bytes, most significant first.
constexpr uint32_t addr_value(uint8_t a1, uint8_t a2, uint8_t a3) {
  return (uint32_t(a1 & 0x7F) << 14) | (uint32_t(a2 & 0x7F) << 7) | (a3 & 0x7F);
}
void put_addr(std::vector<uint8_t>& out, uint32_t value);
std::string addr_text(uint32_t value);  // "02-0F-00"

// (0 - sum) & 7Fh over the address and data bytes.
uint8_t roland_checksum(const uint8_t* bytes, size_t n);

const char* command_name(uint8_t command);  // "RQ1", ..., or nullptr

// Whole messages, F0 to F7, from the unit of that device byte.
std::vector<uint8_t> short_message(uint8_t command, uint8_t device = kDevice);  // ACK, EOD, ERR, RJC
std::vector<uint8_t> addr_size_message(uint8_t command, uint32_t address, uint32_t size,
                                       uint8_t device = kDevice);  // RQ1, RQD, WSD
std::vector<uint8_t> data_message(uint8_t command, uint32_t address, const uint8_t* data, size_t n,
                                  uint8_t device = kDevice);  // DT1, DAT

}  // namespace sim
