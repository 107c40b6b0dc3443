// Roland system-exclusive messages as the D-50 speaks them: commands, addresses, checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d50/instrument.h"

namespace sim {

constexpr uint8_t kSysex = d50::kSysexStart;
constexpr uint8_t kEox = d50::kSysexEnd;
constexpr uint8_t kRoland = d50::kRoland;
constexpr uint8_t kDevice = d50::kDevice;
constexpr uint8_t kModelD50 = d50::kModel;

using Command = d50::Command;
using d50::kRQ1, d50::kDT1, d50::kWSD, d50::kRQD, d50::kDAT, d50::kACK, d50::kEOD, d50::kERR, d50::kRJC;

// Addresses and sizes travel as three 7-bit bytes, most significant first.
constexpr uint32_t addr_value(uint8_t a1, uint8_t a2, uint8_t a3) { return d50::address(a1, a2, a3); }
void put_addr(std::vector<uint8_t>& out, uint32_t value);
std::string addr_text(uint32_t value);  // "02-0F-00"

// (0 - sum) & 7Fh over the address and data bytes.
uint8_t roland_checksum(const uint8_t* bytes, size_t n);

const char* command_name(uint8_t command);  // "RQ1", ..., or nullptr

// Whole messages, F0 to F7, from the unit of that device byte.
std::vector<uint8_t> short_message(uint8_t command, uint8_t device = kDevice);  // ACK, EOD, ERR, RJC
std::vector<uint8_t> data_message(uint8_t command, uint32_t address, const uint8_t* data, size_t n,
                                  uint8_t device = kDevice);  // DT1, DAT

}  // namespace sim
