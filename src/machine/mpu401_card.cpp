// The MPU-401: status bits, the data port's FIFO, the transmitter's wire time, commands.
#include "machine/machine.h"

#include <algorithm>

namespace machine {

uint8_t Machine::mpu_status() {
  if (mpu_.never_ready) return 0xFF;
  uint8_t s = 0x3F;
  if (mpu_.data_in.empty()) s |= Mpu401::kStatusNoData;
  if (clock_.now_us() < mpu_.tx_busy_until) s |= Mpu401::kStatusNotReady;
  return s;
}

// A read of the status port that comes straight after one that found the transmitter
// busy is a loop waiting for it: every read until the transmitter is free or the machine
// has something else to do would give the same answer, so the machine waits for that time
// (a virtual clock jumps there) and answers as the read at that time would.
uint8_t Machine::mpu_status_read(bool again) {
  uint8_t s = mpu_status();
  const auto tx_busy = [&] { return !mpu_.never_ready && (s & Mpu401::kStatusNotReady) != 0; };
  if (again && link_) {
    while (tx_busy()) {
      const uint64_t now = clock_.now_us();
      const uint64_t until = std::min(mpu_.tx_busy_until, next_turn_us());
      if (until <= now) break;
      clock_.wait(until, link_sources_);
      if (clock_.now_us() <= now) break;  // a byte is due at once: the next read takes it
      tick();
      s = mpu_status();
    }
  }
  busy_status_read_ = tx_busy();
  return s;
}

uint8_t Machine::mpu_read_data() {
  if (!mpu_.data_in.empty()) {
    mpu_.last_read = mpu_.data_in.front();
    mpu_.data_in.pop_front();
  }
  return mpu_.last_read;
}

void Machine::mpu_write_data(uint8_t value) {
  if (!mpu_.uart) return;
  const uint64_t start = std::max(clock_.now_us(), mpu_.tx_busy_until);
  mpu_.tx_busy_until = start + Mpu401::kByteWireUs;
  if (link_) link_->send(value, start);
}

void Machine::mpu_write_command(uint8_t value) {
  if (mpu_.ignore_commands) return;
  if (value == 0xFF) {  // reset: answered in either mode
    mpu_.uart = false;
    mpu_.data_in.push_back(0xFE);
    return;
  }
  if (mpu_.uart) return;  // in UART mode only reset is answered
  mpu_.data_in.push_back(0xFE);
  if (value == 0x3F) mpu_.uart = true;
  if (value == 0xAC && !mpu_.no_version_byte) mpu_.data_in.push_back(Mpu401::kVersion);
}

}  // namespace machine
