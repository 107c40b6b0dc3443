// The MIDI byte stream cut into whole messages, for links that move messages, not bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Cuts a MIDI byte stream into whole messages as the MIDI standard reads it.
class MessageSplitter {
 public:
  static constexpr size_t kSysexLimit = 65536;  // longer than any message of ours; beyond it, dropped

  // Takes one byte; true when it completes a message, then in `message`.
  bool push(uint8_t byte, std::vector<uint8_t>& message);
  void reset() { *this = MessageSplitter{}; }
  uint64_t dropped() const { return dropped_; }  // bytes that made no message

 private:
  void drop_partial();

  std::vector<uint8_t> partial_;  // the message being gathered, status first
  uint8_t running_ = 0;           // the channel status that data bytes alone continue
  size_t needed_ = 0;             // data bytes the partial channel message wants
  bool in_sysex_ = false;
  uint64_t dropped_ = 0;
};

}  // namespace host
