// The synthesizer's MIDI OUT: paces bytes at the MIDI rate and shapes when the host side
// gets them (real-time bytes mixed in, USB-MIDI bursts, whole-message delivery).
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "sim/options.h"

namespace sim {

constexpr uint64_t kNoOutput = std::numeric_limits<uint64_t>::max();

struct OutByte {
  uint8_t value = 0;
  uint64_t start_us = 0;    // starts on the wire
  uint64_t deliver_us = 0;  // the host side has it (at the earliest start + 320 us)
};

class Transmitter {
 public:
  explicit Transmitter(const Options& options) : options_(options) { reset(); }
  void reset();

  // Sends one message, its first byte starting no earlier than not_before_us. Returns the
  // time its own first byte starts (after any real-time byte put before it).
  uint64_t send(const std::vector<uint8_t>& message, uint64_t not_before_us, bool sysex);
  // Active sensing that falls due while the line is idle, up to now_us.
  void idle_until(uint64_t now_us);

  uint64_t free_at_us() const { return free_at_; }  // the last byte has crossed the wire
  uint64_t next_delivery_us() const;
  void take(uint64_t now_us, std::vector<uint8_t>& out);
  std::vector<OutByte> take_all();
  const std::deque<OutByte>& queue() const { return queue_; }
  int realtime_sent() const { return realtime_sent_; }
  uint64_t bytes_sent() const { return bytes_sent_; }

 private:
  struct Pending {
    OutByte b;
    bool realtime;
  };
  void wire(uint8_t value, bool realtime, std::vector<Pending>& unit);
  uint8_t next_realtime();
  uint32_t random();

  const Options& options_;
  std::deque<OutByte> queue_;  // in delivery order
  uint64_t free_at_ = 0;
  uint64_t last_deliver_ = 0;
  int since_realtime_ = 0;
  bool clock_next_ = true;  // F8h and FEh in turn
  uint32_t rng_ = 1;
  int realtime_sent_ = 0;
  uint64_t bytes_sent_ = 0;
};

}  // namespace sim
