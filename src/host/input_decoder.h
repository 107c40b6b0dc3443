// Turns the bytes a terminal sends into PC key codes and mouse-driver events. Pure: no
// I/O, the time of each feed is an argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/ports.h"

namespace host {

class InputDecoder {
 public:
  // A lone ESC is the Esc key once nothing else has followed it for this long; a sequence
  // cut off for this long is dropped.
  static constexpr uint64_t kEscTimeoutUs = 30000;

  void feed(const uint8_t* bytes, size_t n, uint64_t now_us, std::vector<machine::InputEvent>& out);
  // The bytes the terminal's settings give for interrupt and suspend (VINTR, VSUSP);
  // 0 for none. A raw terminal sends them as bytes: they become Interrupt and Suspend.
  void set_signal_keys(uint8_t interrupt, uint8_t suspend) {
    interrupt_ = interrupt;
    suspend_ = suspend;
  }
  void flush_timeout(uint64_t now_us, std::vector<machine::InputEvent>& out);
  // When flush_timeout has something to do; kNever when nothing is held back.
  uint64_t deadline_us() const { return held_ == 0 ? machine::kNever : last_byte_us_ + kEscTimeoutUs; }
  uint8_t buttons() const { return buttons_; }

 private:
  static constexpr size_t kMaxSequence = 48;
  enum class Step { Used, NeedMore };
  Step decode_one(std::vector<machine::InputEvent>& out, size_t& used);
  bool decode_csi(std::vector<machine::InputEvent>& out, size_t& used);
  bool decode_utf8(std::vector<machine::InputEvent>& out, size_t& used);
  void csi_final(const uint8_t* params, size_t n, uint8_t final_byte, std::vector<machine::InputEvent>& out);
  void ss3_final(uint8_t final_byte, std::vector<machine::InputEvent>& out);
  void mouse(int code, int col, int row, bool sgr_release, std::vector<machine::InputEvent>& out);

  uint8_t held_bytes_[kMaxSequence] = {};
  size_t held_ = 0;
  uint64_t last_byte_us_ = 0;
  uint8_t buttons_ = 0;
  uint8_t interrupt_ = 0x03, suspend_ = 0x1A;
};

}  // namespace host
