#include "d50/instrument.h"

#include <algorithm>
#include <cstdio>

namespace d50 {

std::string address_text(uint32_t value) {
  uint8_t b[3];
  address_bytes(value, b);
  char text[12];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X", b[0], b[1], b[2]);
  return text;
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
  }
  return nullptr;
}

void image_of_area(const uint8_t* area, uint8_t* image) {
  std::fill_n(image, kBankImageBytes, uint8_t{0});
  for (int slot = 0; slot < kSlotCount; ++slot) {
    uint8_t* s = image + slot * kSlotBytes;
    const int n = packet_bytes(slot);
    slot_address(slot, s);
    std::copy_n(area + slot * kPacketBytes, n, s + kAddressBytes);
    s[kAddressBytes + n] = kSlotEnd;
    if (kAddressBytes + n + 1 < kSlotBytes) s[kAddressBytes + n + 1] = kSysexEnd;
  }
}

void area_of_image(const uint8_t* image, uint8_t* area) {
  for (int i = 0; i < kBankAreaBytes; ++i) area[i] = image[image_offset(i)];
}

namespace {

Bytes header(Command command) { return {kSysexStart, kRoland, kDevice, kModel, command}; }

void put_address(Bytes& out, uint32_t value) {
  uint8_t b[3];
  address_bytes(value, b);
  out.insert(out.end(), b, b + 3);
}

// The checksum over everything after the command, then F7h.
Bytes finished(Bytes m) {
  m.push_back(checksum(m.data() + kHeaderBytes, m.size() - kHeaderBytes));
  m.push_back(kSysexEnd);
  return m;
}

uint32_t address_at(std::span<const uint8_t> b) { return address(b[0], b[1], b[2]); }

}  // namespace

Bytes short_message(Command command) {
  Bytes m = header(command);
  m.push_back(kSysexEnd);
  return m;
}

Bytes request_message(Command command, uint32_t at, uint32_t size) {
  Bytes m = header(command);
  put_address(m, at);
  put_address(m, size);
  return finished(std::move(m));
}

Bytes data_message(Command command, uint32_t at, std::span<const uint8_t> data) {
  Bytes m = header(command);
  put_address(m, at);
  m.insert(m.end(), data.begin(), data.end());
  return finished(std::move(m));
}

Bytes temp_area_request() { return request_message(kRQ1, kTempArea, kPatchBytes); }
Bytes bank_dump_request() { return request_message(kRQD, kBankArea, kBankAreaBytes); }
Bytes bank_load_request() { return request_message(kWSD, kBankArea, kBankAreaBytes); }

std::optional<Message> recognise(std::span<const uint8_t> m) {
  if (m.size() < kHeaderBytes + 1 || m[0] != kSysexStart || m[1] != kRoland || m[2] != kDevice || m[3] != kModel ||
      m.back() != kSysexEnd || !command_name(m[4]))
    return std::nullopt;
  const std::span<const uint8_t> body = m.subspan(kHeaderBytes, m.size() - kHeaderBytes - 1);
  for (uint8_t b : body)
    if (b >= 0x80) return std::nullopt;
  Message out;
  out.command = static_cast<Command>(m[4]);
  if (carries_size(out.command)) {
    if (body.size() != 7) return std::nullopt;
    out.address = address_at(body);
    out.size = address_at(body.subspan(3));
    out.checksum_good = checksum(body.data(), 6) == body[6];
  } else if (carries_data(out.command)) {
    if (body.size() < 5) return std::nullopt;  // an address, one byte at least, the checksum
    out.address = address_at(body);
    out.data = body.subspan(3, body.size() - 4);
    out.checksum_good = checksum(body.data(), body.size() - 1) == body.back();
  } else if (!body.empty()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace d50
