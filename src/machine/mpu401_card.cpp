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
