#include "machine/keyboard.h"

namespace machine {

void Keyboard::refill() {
  while (!typed_.empty() && keys.size() < kBufferKeys) {
    const InputEvent& k = typed_.front();
    keys.push_back(static_cast<uint16_t>(k.scan << 8 | k.ascii));
    typed_.pop_front();
  }
}

}  // namespace machine
