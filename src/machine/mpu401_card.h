// The MPU-401 at base (data) and base + 1 (status and command). Status bit 40h: not ready
// for a byte; 80h: no data. Every command is acknowledged with FEh; 3Fh switches to UART
// mode, where data bytes pass straight through and only reset (FFh) is answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "machine/ports.h"

namespace machine {

class Mpu401Card {
 public:
  static constexpr uint8_t kStatusNotReady = 0x40;  // cannot take a byte
  static constexpr uint8_t kStatusNoData = 0x80;
  static constexpr uint64_t kByteWireUs = 320;  // 31250 baud, 10 bits a byte
  static constexpr size_t kFifoLimit = 4096;
  static constexpr uint8_t kAcknowledge = 0xFE;
  static constexpr uint8_t kVersion = 0x15;

  virtual ~Mpu401Card() = default;

  virtual uint8_t status(uint64_t now_us) const;
  // The transmitter still holds the last byte written: a status loop waits for its end.
  virtual bool transmitter_busy(uint64_t now_us) const { return now_us < tx_busy_until; }
  uint8_t read_data();
  // In UART mode the byte goes on the wire once the transmitter is free.
  void write_data(uint8_t value, uint64_t now_us, MidiLink* link);
  virtual void write_command(uint8_t value);
  // A byte from the wire; an intelligent-mode card is not passing MIDI through, and a full
  // FIFO drops it.
  void receive(uint8_t byte);
  bool irq_asserted() const { return !data_in.empty(); }

  bool uart = false;
  std::deque<uint8_t> data_in;  // acknowledges and received bytes, read at the data port
  uint64_t tx_busy_until = 0;   // the transmitter holds each byte for its wire time
  uint8_t last_read = 0xFF;     // what the data port reads once the FIFO is empty
};

}  // namespace machine
