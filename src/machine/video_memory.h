// The text screen: 80 x 25 cells of character and attribute, and the cursor the video
// BIOS (interrupt 10h) keeps: its shape (start and end scan lines; start bit 20h hides
// it) and its cell.
#pragma once

#include <cstdint>
#include <string>

#include "machine/pc.h"

namespace machine {

class VideoMemory {
 public:
  VideoMemory();
  // Interrupt 10h, the function in AH: 01h set the shape, 02h set the cell (DH row, DL
  // column), 03h read both.
  void service(pc::Regs& r);
  // Held to the screen.
  void set_cursor_position(int col, int row);
  bool cursor_hidden() const { return (cursor_start & 0x20) != 0; }
  // The screen as plain lines: trailing blanks cut, empty rows left out.
  std::string text_lines() const;

  uint8_t cells[pc::kVideoBytes];
  uint8_t cursor_start = 6, cursor_end = 7;
  int cursor_col = 0, cursor_row = 0;
};

}  // namespace machine
