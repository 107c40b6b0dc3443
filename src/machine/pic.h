// The 8259A interrupt controller: command port 20h (reads the requests, takes the
// non-specific end of interrupt) and data port 21h (the mask).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "machine/io_ports.h"

namespace machine {

class Pic {
 public:
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kDataPort = 0x21;
  static constexpr uint8_t kEndOfInterrupt = 0x20;

  void map_ports(IoPorts& ports);
  // A device's request line: raised while `asserted` says so.
  void connect(int line, std::function<bool()> asserted);
  // Raises a request with no device behind it, until it is delivered (tests).
  void raise(int line) { latched |= static_cast<uint8_t>(1u << (line & 7)); }

  // The lines requesting now, latched or held by their devices.
  uint8_t requests() const;
  // The highest-priority line that may be delivered now, or -1: unmasked, and no line of
  // higher or equal priority in service.
  int pending_line() const;
  // The CPU takes line's interrupt: it is in service until the end of interrupt.
  void accept(int line);
  void end_of_interrupt();  // non-specific: the highest-priority line in service

  uint8_t mask = 0xFC;  // lines 0 and 1 (timer, keyboard) enabled, as the BIOS leaves it
  uint8_t in_service = 0;
  uint8_t latched = 0;

 private:
  struct Line {
    int line;
    std::function<bool()> asserted;
  };
  std::vector<Line> lines_;
};

}  // namespace machine
