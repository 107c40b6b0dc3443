// When a lost link tries its device again: at most once a second while it waits, and at
// once when a new message starts going out, which is how every operation begins.
#pragma once

#include <cstdint>

#include "machine/ports.h"

namespace host {

class ReopenSchedule {
 public:
  static constexpr uint64_t kRetryUs = 1000000;

  void attempted(uint64_t now_us) { last_us_ = now_us; }
  bool due(uint64_t now_us) const { return now_us >= last_us_ + kRetryUs || now_us < last_us_; }
  uint64_t next_us() const { return last_us_ + kRetryUs; }

 private:
  uint64_t last_us_ = 0;
};

// A status byte that begins a message: neither an end of exclusive nor a real-time byte.
inline bool starts_message(uint8_t byte) { return byte >= 0x80 && byte < 0xF8 && byte != 0xF7; }

}  // namespace host
