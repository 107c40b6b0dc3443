#include "sim/sysex.h"

#include <cstdio>

namespace sim {

void put_addr(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t((value >> 14) & 0x7F));
  out.push_back(uint8_t((value >> 7) & 0x7F));
  out.push_back(uint8_t(value & 0x7F));
}

std::string addr_text(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X-%02X-%02X", unsigned((value >> 14) & 0x7F),
                unsigned((value >> 7) & 0x7F), unsigned(value & 0x7F));
  return buf;
}

uint8_t roland_checksum(const uint8_t* bytes, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += bytes[i];
  return uint8_t((0u - sum) & 0x7F);
}

const char* command_name(uint8_t command) {
  switch (command) {
    case kRQ1: return "RQ1";
    case kDT1: return "DT1";
    case kWSD: return "WSD";
    case kRQD: return "RQD";
    case kDAT: return "DAT";
    case kACK: return "ACK";
    case kEOD: return "EOD";
    case kERR: return "ERR";
    case kRJC: return "RJC";
    default: return nullptr;
  }
}

static std::vector<uint8_t> header(uint8_t command, uint8_t device) {
  return {kSysex, kRoland, device, kModelD50, command};
}

std::vector<uint8_t> short_message(uint8_t command, uint8_t device) {
  auto m = header(command, device);
  m.push_back(kEox);
  return m;
}

std::vector<uint8_t> addr_size_message(uint8_t command, uint32_t address, uint32_t size, uint8_t device) {
  auto m = header(command, device);
  put_addr(m, address);
  put_addr(m, size);
  m.push_back(roland_checksum(m.data() + 5, 6));
  m.push_back(kEox);
  return m;
}

std::vector<uint8_t> data_message(uint8_t command, uint32_t address, const uint8_t* data, size_t n, uint8_t device) {
  auto m = header(command, device);
  put_addr(m, address);
  m.insert(m.end(), data, data + n);
  m.push_back(roland_checksum(m.data() + 5, 3 + n));
  m.push_back(kEox);
  return m;
}

}  // namespace sim
