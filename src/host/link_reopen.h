// What the links to the outside share. When a lost link tries its device again: at most
// once a second while it waits, and at once when a new message starts going out, which is
// how every operation begins.
#pragma once

#include <cstddef>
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

// A MIDI wire brings a byte each 320 us: a link hands bytes over no faster than that, with
// a burst of up to MidiLink::kMostBytesHeld after a quiet spell (what a USB interface held
// back). A source of bytes without end (/dev/zero, a flooding port) then feeds the machine
// as a busy line would, not as a flood that its interrupts could never keep up with.
class WirePace {
 public:
  static constexpr uint64_t kByteWireUs = 320;

  // The bytes that may be handed over now.
  size_t allowed(uint64_t now_us) {
    if (now_us < at_us_) at_us_ = now_us;
    const uint64_t bytes = (now_us - at_us_) / kByteWireUs;
    if (allowed_ + bytes >= machine::MidiLink::kMostBytesHeld) {
      allowed_ = machine::MidiLink::kMostBytesHeld;
      at_us_ = now_us;
    } else {
      allowed_ += static_cast<size_t>(bytes);
      at_us_ += bytes * kByteWireUs;
    }
    return allowed_;
  }
  void handed_over(size_t n) { allowed_ -= n < allowed_ ? n : allowed_; }

 private:
  size_t allowed_ = machine::MidiLink::kMostBytesHeld;
  uint64_t at_us_ = 0;  // the time the allowance stands at
};

// A status byte that begins a message: neither an end of exclusive nor a real-time byte.
inline bool starts_message(uint8_t byte) { return byte >= 0x80 && byte < 0xF8 && byte != 0xF7; }

}  // namespace host
