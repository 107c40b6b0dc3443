// The MPU-401: status bits, the data port's FIFO, the transmitter's wire time, commands.
#include "machine/mpu401_card.h"

#include <algorithm>

namespace machine {

uint8_t Mpu401Card::status(uint64_t now_us) const {
  uint8_t s = 0x3F;
  if (data_in.empty()) s |= kStatusNoData;
  if (transmitter_busy(now_us)) s |= kStatusNotReady;
  return s;
}

uint8_t Mpu401Card::read_data() {
  if (!data_in.empty()) {
    last_read = data_in.front();
    data_in.pop_front();
  }
  return last_read;
}

void Mpu401Card::write_data(uint8_t value, uint64_t now_us, MidiLink* link) {
  if (!uart) return;
  const uint64_t start = std::max(now_us, tx_busy_until);
  tx_busy_until = start + kByteWireUs;
  if (link) link->send(value, start);
}

void Mpu401Card::write_command(uint8_t value) {
  if (value == 0xFF) {  // reset: answered in either mode
    uart = false;
    data_in.push_back(kAcknowledge);
    return;
  }
  if (uart) return;  // in UART mode only reset is answered
  data_in.push_back(kAcknowledge);
  if (value == 0x3F) uart = true;
  if (value == 0xAC) data_in.push_back(kVersion);
}

void Mpu401Card::receive(uint8_t byte) {
  if (uart && data_in.size() < kFifoLimit) data_in.push_back(byte);
}

}  // namespace machine
