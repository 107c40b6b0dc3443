// What the terminal shows, worked out apart from curses: video memory with the mouse
// pointer and the host's notice laid over it, and the looks of an attribute.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/ports.h"

namespace host {

constexpr int kImageCols = 80;
constexpr int kImageRows = 25;

// One cell as drawn: the character in the low byte, the attribute in the high byte.
using ScreenImage = std::array<uint16_t, kImageCols * kImageRows>;

// The attribute of the cell under the mouse pointer: foreground and background swapped.
uint8_t pointer_attr(uint8_t attr);

void compose_screen(const uint8_t* cells, const machine::PointerView& pointer, const std::string& notice,
                    ScreenImage& out);

// How an attribute looks on a monochrome display.
struct MonoLook {
  bool reverse = false;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool blank = false;  // black on black: nothing to see
};
MonoLook mono_look(uint8_t attr);

// The notice shown instead of the screen while the terminal is too small, in lines that
// fit its width.
std::vector<std::string> small_terminal_lines(int cols, int rows);

}  // namespace host
