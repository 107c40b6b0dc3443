#include "sim/transmitter.h"

#include <algorithm>

namespace sim {

void Transmitter::reset() {
  queue_.clear();
  free_at_ = 0;
  last_deliver_ = 0;
  since_realtime_ = 0;
  clock_next_ = true;
  rng_ = options_.seed ? options_.seed : 1;
  realtime_sent_ = 0;
  bytes_sent_ = 0;
}

uint32_t Transmitter::random() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return rng_;
}

uint8_t Transmitter::next_realtime() {
  uint8_t b = clock_next_ ? 0xF8 : 0xFE;
  clock_next_ = !clock_next_;
  return b;
}

// One byte on the wire, right after the one before.
void Transmitter::wire(uint8_t value, bool realtime, std::vector<Pending>& unit) {
  Pending p{{value, free_at_, free_at_ + kByteWireUs}, realtime};
  free_at_ += kByteWireUs;
  ++bytes_sent_;
  if (realtime) ++realtime_sent_;
  unit.push_back(p);
}

uint64_t Transmitter::send(const std::vector<uint8_t>& message, uint64_t not_before_us, bool sysex) {
  idle_until(not_before_us);
  free_at_ = std::max(free_at_, not_before_us);
  std::vector<Pending> unit;
  const int every = options_.realtime_every;
  if (every > 0) {
    wire(next_realtime(), true, unit);
    since_realtime_ = 0;
  }
  uint64_t first_start = free_at_;
  const int stall_every = sysex ? options_.stall_every : 0;
  for (size_t i = 0; i < message.size(); ++i) {
    if (stall_every > 0 && i > 0 && i % size_t(stall_every) == 0) free_at_ += options_.stall_us;
    wire(message[i], false, unit);
    if (every > 0 && ++since_realtime_ >= every) {
      wire(next_realtime(), true, unit);
      since_realtime_ = 0;
    }
  }
  if (options_.whole_messages && sysex) {
    uint64_t last = 0;
    for (const auto& p : unit)
      if (!p.realtime) last = p.b.deliver_us;
    for (auto& p : unit)
      if (!p.realtime) p.b.deliver_us = last;
    std::stable_sort(unit.begin(), unit.end(),
                     [](const Pending& a, const Pending& b) { return a.b.deliver_us < b.b.deliver_us; });
  }
  for (auto& p : unit) {
    uint64_t t = p.b.deliver_us;
    if (options_.usb_bursts) {
      uint64_t frame = options_.usb_frame_us ? options_.usb_frame_us : 1;
      t += random() % (options_.usb_jitter_us + 1);
      t = (t + frame - 1) / frame * frame;
    }
    p.b.deliver_us = last_deliver_ = std::max(last_deliver_, t);
    queue_.push_back(p.b);
  }
  return first_start;
}

void Transmitter::idle_until(uint64_t now_us) {
  const uint64_t period = options_.active_sensing_us;
  if (period == 0) return;
  while (free_at_ + period <= now_us) {
    std::vector<Pending> unit;
    free_at_ += period;
    wire(0xFE, true, unit);
    uint64_t t = unit[0].b.deliver_us;
    if (options_.usb_bursts) {
      uint64_t frame = options_.usb_frame_us ? options_.usb_frame_us : 1;
      t = (t + frame - 1) / frame * frame;
    }
    unit[0].b.deliver_us = last_deliver_ = std::max(last_deliver_, t);
    queue_.push_back(unit[0].b);
  }
}

uint64_t Transmitter::next_delivery_us() const {
  if (!queue_.empty()) return queue_.front().deliver_us;
  if (options_.active_sensing_us) return free_at_ + options_.active_sensing_us + kByteWireUs;
  return kNoOutput;
}

void Transmitter::take(uint64_t now_us, std::vector<uint8_t>& out) {
  idle_until(now_us);
  while (!queue_.empty() && queue_.front().deliver_us <= now_us) {
    out.push_back(queue_.front().value);
    queue_.pop_front();
  }
}

std::vector<OutByte> Transmitter::take_all() {
  std::vector<OutByte> out(queue_.begin(), queue_.end());
  queue_.clear();
  return out;
}

}  // namespace sim
