#include "machine/video_memory.h"

#include <algorithm>

namespace machine {

VideoMemory::VideoMemory() {
  for (size_t i = 0; i < pc::kVideoBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;  // blanks, grey on black, as the BIOS leaves the screen
  }
}

void VideoMemory::service(pc::Regs& r) {
  const uint8_t ah = r.ax >> 8;
  if (ah == 0x01) {
    cursor_start = r.cx >> 8;
    cursor_end = r.cx & 0xFF;
  } else if (ah == 0x02) {
    set_cursor_position(r.dx & 0xFF, r.dx >> 8);
  } else if (ah == 0x03) {
    r.cx = static_cast<uint16_t>(cursor_start << 8 | cursor_end);
    r.dx = static_cast<uint16_t>(cursor_row << 8 | cursor_col);
  }
}

void VideoMemory::set_cursor_position(int col, int row) {
  cursor_col = std::clamp(col, 0, pc::kScreenCols - 1);
  cursor_row = std::clamp(row, 0, pc::kScreenRows - 1);
}

std::string VideoMemory::text_lines() const {
  std::string lines;
  for (int row = 0; row < pc::kScreenRows; ++row) {
    std::string line;
    for (int col = 0; col < pc::kScreenCols; ++col) {
      const char c = static_cast<char>(cells[(row * pc::kScreenCols + col) * 2]);
      line += (c == 0) ? ' ' : c;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) lines += line + "\n";
  }
  return lines;
}

}  // namespace machine
