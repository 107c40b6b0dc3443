// Scripted user input spread over virtual time, one event every few milliseconds, as a
// user's hand would: the program polls many times between two events.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "rig/rig.h"

namespace uitest {

class UserScript {
 public:
  explicit UserScript(rig::Rig& r, uint64_t start_us = 10000) : r_(r), t_(start_us) {}

  // Pointer in pixels.
  UserScript& pointer(int x, int y, uint8_t buttons) {
    r_.term.mouse(x, y, buttons, next());
    return *this;
  }
  // Pointer in the middle of a 0-based cell.
  UserScript& cell(int col, int row, uint8_t buttons) { return pointer(col * 8 + 3, row * 8 + 3, buttons); }
  UserScript& click_cell(int col, int row) { return cell(col, row, 1).cell(col, row, 0); }
  UserScript& key(uint8_t ascii) {
    r_.term.key(ascii, next());
    return *this;
  }
  UserScript& ext(uint8_t scan) {
    r_.term.ext_key(scan, next());
    return *this;
  }

 private:
  uint64_t next() {
    const uint64_t t = t_;
    t_ += 10000;
    return t;
  }
  rig::Rig& r_;
  uint64_t t_;
};

constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kPgUp = 73, kPgDn = 81, kF1 = 59;

inline std::vector<uint8_t> video_copy(rig::Rig& r) {
  return std::vector<uint8_t>(r.pc->video(), r.pc->video() + 4000);
}

}  // namespace uitest
