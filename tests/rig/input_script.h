// Keys and pointer events scripted a fixed gap apart in virtual time, as a user's hand gives
// them: the program polls many times between two events.
#pragma once

#include <cstdint>
#include <string>

#include "rig/rig.h"

namespace rig {

// Scan codes of the extended keys the tests press.
constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kPgUp = 73, kPgDn = 81, kF1 = 59;

class InputScript {
 public:
  InputScript(Rig& r, uint64_t gap_us, uint64_t first_us) : r_(r), gap_us_(gap_us), t_(first_us) {}

  InputScript& key(uint8_t ascii) {
    r_.term.key(ascii, next());
    return *this;
  }
  InputScript& ext(uint8_t scan) {
    r_.term.ext_key(scan, next());
    return *this;
  }
  InputScript& line(const std::string& text) {
    for (char c : text) key(static_cast<uint8_t>(c));
    return key(13);
  }
  // The hand rests: the next event comes `us` later than it would.
  InputScript& wait(uint64_t us) {
    t_ += us;
    return *this;
  }
  InputScript& enter() { return key(13); }
  InputScript& esc() { return key(27); }
  InputScript& up(int n = 1) {
    for (int i = 0; i < n; ++i) ext(kUp);
    return *this;
  }
  InputScript& down(int n = 1) {
    for (int i = 0; i < n; ++i) ext(kDown);
    return *this;
  }

  // The pointer in pixels.
  InputScript& pointer(int x, int y, uint8_t buttons) {
    r_.term.mouse(x, y, buttons, next());
    return *this;
  }
  // The pointer in the middle of a 0-based cell.
  InputScript& cell(int col, int row, uint8_t buttons) { return pointer(col * 8 + 3, row * 8 + 3, buttons); }
  InputScript& click_cell(int col, int row) { return cell(col, row, 1).cell(col, row, 0); }
  // Two clicks at the same pixel, which the picker takes as a choice.
  InputScript& choose_cell(int col, int row) { return click_cell(col, row).click_cell(col, row); }
  // A short press, as on a scroll arrow: the picker reports it on every call while held.
  InputScript& tap_cell(int col, int row) {
    const uint64_t t = next();
    r_.term.mouse(col * 8 + 3, row * 8 + 3, 1, t);
    r_.term.mouse(col * 8 + 3, row * 8 + 3, 0, t + 20000);
    return *this;
  }

 private:
  uint64_t next() {
    const uint64_t t = t_;
    t_ += gap_us_;
    return t;
  }
  Rig& r_;
  uint64_t gap_us_;
  uint64_t t_;
};

}  // namespace rig
