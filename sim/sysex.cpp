#include "sim/sysex.h"

#include <cstdio>

namespace sim {

void put_addr(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t b[3];
  d50::address_bytes(value, b);
  out.insert(out.end(), b, b + 3);
}

std::string addr_text(uint32_t value) { return d50::address_text(value); }

uint8_t roland_checksum(const uint8_t* bytes, size_t n) { return d50::checksum(bytes, n); }

const char* command_name(uint8_t command) { return d50::command_name(command); }

static std::vector<uint8_t> header(uint8_t command, uint8_t device) {
  return {kSysex, kRoland, device, kModelD50, command};
}

std::vector<uint8_t> short_message(uint8_t command, uint8_t device) {
  auto m = header(command, device);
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
