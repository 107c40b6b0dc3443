// The synthesizer's bytes as a fuzz input gives them: each a gap and a byte, the gap coded
// in one byte (below 80h: 320 us plus 4 us a step; from 80h, (code - 7Fh) squared times
// 64 us, up to a second). And the receive queue's bytes in the order they went in, so that
// a target knows what a reader took: what went in, less what is still queued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/ports.h"
#include "midi/mpu401.h"

namespace fuzz {

inline uint64_t gap_us(uint8_t code) {
  const uint64_t steps = code < 0x80 ? code * 4u : (code - 0x7Fu) * (code - 0x7Fu) * 64u;
  return 320 + steps;
}

// Pairs of (gap code, byte) from data, the first byte due at its gap from time 0; a byte
// left without its pair is dropped.
class TimedBytes : public machine::MidiLink {
 public:
  TimedBytes(const uint8_t* data, size_t size) {
    uint64_t t = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
      t += gap_us(data[i]);
      bytes_.push_back({data[i + 1], t});
    }
  }
  bool open(std::string&) override { return true; }
  void send(uint8_t, uint64_t) override {}
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override {
    while (next_ < bytes_.size() && bytes_[next_].t_us <= now_us) out.push_back(bytes_[next_++].value);
  }
  uint64_t next_event_us() const override { return next_ < bytes_.size() ? bytes_[next_].t_us : machine::kNever; }
  size_t count() const { return bytes_.size(); }

 private:
  struct Byte {
    uint8_t value;
    uint64_t t_us;
  };
  std::vector<Byte> bytes_;
  size_t next_ = 0;
};

// The receive handler that keeps a copy of every byte queued.
inline std::vector<uint8_t>& queued() {
  static std::vector<uint8_t> bytes;
  return bytes;
}
inline void enqueue_and_keep(uint8_t byte) {
  queued().push_back(byte);
  syxbox::enqueue_byte(byte);
}
inline void open_keeping_queue() {
  queued().clear();
  syxbox::midi_open(syxbox::kMpuBase, 2);
  syxbox::midi_set_handler(enqueue_and_keep);
  syxbox::midi_uart();
}
// What the readers have taken so far, the real-time bytes (F8h-FFh) left out.
inline std::vector<uint8_t> taken_so_far() {
  const std::vector<uint8_t>& q = queued();
  const size_t still = syxbox::midi_driver_state().rx_count;
  std::vector<uint8_t> out;
  for (size_t i = 0; i + still < q.size(); ++i)
    if (q[i] < 0xF8) out.push_back(q[i]);
  return out;
}

}  // namespace fuzz
