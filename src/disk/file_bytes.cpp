#include "disk/file_bytes.h"

#include <cstring>

#include "state/state_reset.h"

namespace syxbox {

namespace {

uint8_t buffer[kFileBytesRoom];

const StateReset reset_hook([] { std::memset(buffer, 0, sizeof buffer); });

}  // namespace

formats::ByteView read_file_bytes(pc::FileHandle file) {
  size_t n = 0;
  for (int c; n < sizeof buffer && (c = pc::file_read_byte(file)) >= 0;) buffer[n++] = static_cast<uint8_t>(c);
  return {buffer, n};
}

bool too_long_for(pc::FileHandle file, formats::Format format) {
  return pc::file_size(file) > formats::file_limit(format);
}

bool write_file_bytes(pc::FileHandle file, const formats::Bytes& bytes) {
  bool ok = true;
  for (const uint8_t b : bytes) ok = pc::file_write_byte(file, b) && ok;
  return ok;
}

}  // namespace syxbox
