#include "machine/pic.h"

namespace machine {

void Pic::map_ports(IoPorts& ports) {
  ports.map(
      kCommandPort, [this] { return requests(); },
      [this](uint8_t value) {
        if (value == kEndOfInterrupt) end_of_interrupt();
      });
  ports.map(
      kDataPort, [this] { return mask; }, [this](uint8_t value) { mask = value; });
}

void Pic::connect(int line, std::function<bool()> asserted) { lines_.push_back({line & 7, std::move(asserted)}); }

uint8_t Pic::requests() const {
  uint8_t r = latched;
  for (const Line& l : lines_)
    if (l.asserted()) r |= static_cast<uint8_t>(1u << l.line);
  return r;
}

int Pic::pending_line() const {
  const uint8_t deliverable = requests() & static_cast<uint8_t>(~mask);
  for (int line = 0; line < 8; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    if (in_service & bit) return -1;  // a line of higher or equal priority is being served
    if (deliverable & bit) return line;
  }
  return -1;
}

void Pic::accept(int line) {
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  latched &= static_cast<uint8_t>(~bit);
  in_service |= bit;
}

void Pic::end_of_interrupt() {
  for (int line = 0; line < 8; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    if (in_service & bit) {
      in_service &= static_cast<uint8_t>(~bit);
      return;
    }
  }
}

}  // namespace machine
