// Cards with a fault, for the driver's ways out: rig::Options{.card_device = &card}.
#pragma once

#include <cstdint>

#include "machine/mpu401_card.h"

namespace rig {

// Never acknowledges a command.
struct DeafCard : machine::Mpu401Card {
  void write_command(uint8_t) override {}
};

// Never clears status bit 6: not even the reset reaches it.
struct NeverReadyCard : machine::Mpu401Card {
  uint8_t status(uint64_t) const override { return 0xFF; }
  bool transmitter_busy(uint64_t) const override { return false; }
};

// Acknowledges the version request but sends no version byte.
struct NoVersionCard : machine::Mpu401Card {
  void write_command(uint8_t value) override {
    if (value == 0xAC && !uart) {
      data_in.push_back(kAcknowledge);
      return;
    }
    Mpu401Card::write_command(value);
  }
};

}  // namespace rig
