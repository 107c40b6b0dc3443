// The text console: windows, cursor, colours and text over video memory, key input,
// pauses and line input. Positions are 1-based; window-relative ones count the active
// window's top-left cell as (1, 1).
#pragma once

#include <cstdint>

namespace syxbox {

void set_text_window(int x1, int y1, int x2, int y2);
void clear_text_window();
void goto_cell(int x, int y);
// printf-style; 7 bell, 8 back one column, 10 down one row, 13 to the first column;
// wraps at the window's right edge and scrolls the window at its bottom.
void print_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void set_text_fg(int colour);  // 0-15, +128 blinks; background kept
void set_text_bg(int colour);  // only the low three bits count
void set_text_attr(int attribute);
// Absolute rectangles, whatever the active window; 2 bytes a cell, row by row.
void save_screen_rect(int x1, int y1, int x2, int y2, uint8_t* buffer);
void restore_screen_rect(int x1, int y1, int x2, int y2, const uint8_t* buffer);
int read_key();  // waits; an extended key gives 0 and then its scan code
int key_waiting();
// Takes every key that is waiting: what is shown next is answered only by a key pressed once
// it is up, not by one typed ahead of it.
void empty_keyboard();
void pause_ms(unsigned ms);
// A notice that stays up for ms and goes: the keys typed while it was shown were typed
// blind, and are dropped rather than taken by whatever comes after it.
void notice_pause(unsigned ms);
// One line with echo and editing, without its line end, zero-terminated, at most size - 1
// characters kept.
void read_input_line(char* buffer, int size);

// A word on the foot row, the screen's last, of how an operation ended: from its second
// column in the row's own colours, until the next key is read, when the row comes back as it
// was. A second word takes the place of the first.
void say_on_foot_row(const char* text);

// Console state, for the operations that need it and for tests.
struct TextWindow {
  int x1, y1, x2, y2;  // absolute, 1-based
};
TextWindow text_window();
int cursor_x();  // window-relative
int cursor_y();
uint8_t text_attr();

}  // namespace syxbox
