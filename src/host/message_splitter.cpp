#include "host/message_splitter.h"

namespace host {

void MessageSplitter::drop_partial() {
  dropped_ += partial_.size();
  partial_.clear();
  in_sysex_ = false;
  needed_ = 0;
}

bool MessageSplitter::push(uint8_t byte, std::vector<uint8_t>& message) {
  if (byte >= 0xF8) {
    // Real-time bytes stand alone, even inside another message, and leave it as it was.
    if (byte == 0xF9 || byte == 0xFD) {
      ++dropped_;  // undefined
      return false;
    }
    message.assign(1, byte);
    return true;
  }
  if (byte == 0xF7) {
    if (!in_sysex_) {
      ++dropped_;
      running_ = 0;
      return false;
    }
    const bool too_long = partial_.size() >= kSysexLimit;
    partial_.push_back(byte);
    in_sysex_ = false;
    running_ = 0;
    if (too_long) {
      drop_partial();
      return false;
    }
    message.swap(partial_);
    partial_.clear();
    return true;
  }
  if (byte & 0x80) {
    // A status byte ends whatever was unfinished: a status with no data carries nothing.
    drop_partial();
    partial_.push_back(byte);
    if (byte == 0xF0) {
      in_sysex_ = true;
      running_ = 0;
      return false;
    }
    if (byte >= 0xF0) {  // system common: no running status through it
      running_ = 0;
      needed_ = byte == 0xF2 ? 2 : (byte == 0xF1 || byte == 0xF3) ? 1 : 0;
      if (byte == 0xF4 || byte == 0xF5) {
        drop_partial();  // undefined
        return false;
      }
    } else {
      running_ = byte;
      needed_ = (byte & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure: one
    }
    if (needed_ > 0) return false;
    message.swap(partial_);
    partial_.clear();
    return true;
  }
  // A data byte.
  if (in_sysex_) {
    if (partial_.size() < kSysexLimit) partial_.push_back(byte);
    else ++dropped_;
    return false;
  }
  if (partial_.empty()) {
    if (running_ == 0) {
      ++dropped_;
      return false;
    }
    partial_.push_back(running_);
    needed_ = (running_ & 0xE0) == 0xC0 ? 1 : 2;
  }
  partial_.push_back(byte);
  if (partial_.size() < 1 + needed_) return false;
  message.swap(partial_);
  partial_.clear();
  return true;
}

}  // namespace host
