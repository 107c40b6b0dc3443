#include "host/screen_image.h"

namespace host {
namespace {
constexpr uint8_t kNoticeAttr = 0x70;  // black on light grey: reverse video
}

uint8_t pointer_attr(uint8_t attr) {
  const uint8_t blink = attr & 0x80;
  const uint8_t fg = attr & 0x0F;
  const uint8_t bg = (attr >> 4) & 0x07;
  // Backgrounds have no bright half: the foreground's intensity stays with the foreground.
  const uint8_t swapped = static_cast<uint8_t>(blink | (fg & 0x07) << 4 | (fg & 0x08) | bg);
  // Same colour both ways would hide the pointer: invert instead, as the driver's mask does.
  return swapped == attr ? static_cast<uint8_t>(attr ^ 0x77) : swapped;
}

void compose_screen(const uint8_t* cells, const machine::PointerView& pointer, const std::string& notice,
                    ScreenImage& out) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(cells[2 * i] | cells[2 * i + 1] << 8);
  if (!notice.empty()) {
    const size_t row = (kImageRows - 1) * kImageCols;
    for (int col = 0; col < kImageCols; ++col) {
      const size_t k = static_cast<size_t>(col);
      uint8_t c = k >= 1 && k - 1 < notice.size() ? static_cast<uint8_t>(notice[k - 1]) : ' ';
      if (c < 0x20 || c >= 0x7F) c = '?';
      out[row + k] = static_cast<uint16_t>(c | kNoticeAttr << 8);
    }
  }
  if (pointer.visible && pointer.col >= 0 && pointer.col < kImageCols && pointer.row >= 0 && pointer.row < kImageRows) {
    uint16_t& cell = out[static_cast<size_t>(pointer.row * kImageCols + pointer.col)];
    cell = static_cast<uint16_t>((cell & 0xFF) | pointer_attr(static_cast<uint8_t>(cell >> 8)) << 8);
  }
}

MonoLook mono_look(uint8_t attr) {
  const int fg = attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  MonoLook look;
  look.blink = (attr & 0x80) != 0;
  look.bold = (attr & 0x08) != 0;
  look.blank = fg == 0 && bg == 0 && !look.bold;
  // A background lighter than the text is the display's reverse video (70h and the like).
  look.reverse = bg > fg;
  look.underline = !look.reverse && bg == 0 && fg == 1;  // the monochrome adapter's underline
  return look;
}

std::vector<std::string> small_terminal_lines(int cols, int rows) {
  const std::string text =
      "SYXBOX needs a terminal of at least 80 x 25; this one is " + std::to_string(cols) + " x " + std::to_string(rows);
  const size_t width = cols > 0 ? static_cast<size_t>(cols) : 1;
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) {  // a word wider than the terminal is cut
      if (!line.empty()) lines.push_back(line), line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(line), line.clear();
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace host
