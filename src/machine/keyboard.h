// The keyboard as the BIOS buffers it: 15 keys, each scan << 8 | ascii; keys typed past
// that wait on the host side, as in a terminal's queue, until the buffer has room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "machine/ports.h"

namespace machine {

class Keyboard {
 public:
  static constexpr size_t kBufferKeys = 15;

  void take(const InputEvent& key) { typed_.push_back(key); }
  // Moves waiting keys into the buffer while it has room.
  void refill();
  bool key_waiting() const { return !keys.empty(); }
  uint16_t next_key() const { return keys.front(); }
  uint16_t read_key() {
    const uint16_t k = keys.front();
    keys.pop_front();
    return k;
  }
  bool typed_ahead() const { return !typed_.empty(); }

  std::deque<uint16_t> keys;  // the BIOS buffer

 private:
  std::deque<InputEvent> typed_;
};

}  // namespace machine
