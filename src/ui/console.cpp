#include "ui/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "machine/pc.h"
#include "state/program_state.h"
#include "state/state_reset.h"

namespace syxbox {
namespace {

constexpr int kCols = pc::kScreenCols;
constexpr int kRows = pc::kScreenRows;
constexpr uint8_t kInitialAttr = 0x07;  // light grey on black, as DOS leaves the screen
constexpr int kFormatBytes = 2048;      // more than a whole screen of text

TextWindow window = {1, 1, kCols, kRows};
int cur_x = 1, cur_y = 1;  // window-relative
uint8_t attr = kInitialAttr;
int pending_scan = -1;          // the second half of an extended key
uint8_t foot_under[kCols * 2];  // the foot row as it was under a word said on it
bool foot_said = false;

const StateReset reset_hook([] {
  window = {1, 1, kCols, kRows};
  cur_x = cur_y = 1;
  attr = kInitialAttr;
  pending_scan = -1;
  foot_said = false;
});

int width() { return window.x2 - window.x1 + 1; }
int height() { return window.y2 - window.y1 + 1; }

uint8_t* video() { return pc::video_memory(video_mode == 3 ? pc::kMonoVideoSegment : pc::kColourVideoSegment); }

// The cell at absolute 1-based (x, y).
uint8_t* cell(uint8_t* screen, int x, int y) { return screen + ((y - 1) * kCols + (x - 1)) * 2; }

bool valid_rect(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && y1 >= 1 && x2 <= kCols && y2 <= kRows && x1 <= x2 && y1 <= y2;
}

void sync_cursor() { pc::set_cursor_position(window.x1 + cur_x - 2, window.y1 + cur_y - 2); }

void blank_row(uint8_t* screen, int y) {
  for (int x = window.x1; x <= window.x2; ++x) {
    uint8_t* c = cell(screen, x, y);
    c[0] = ' ';
    c[1] = attr;
  }
}

void scroll_up(uint8_t* screen) {
  const size_t row_bytes = static_cast<size_t>(width()) * 2;
  for (int y = window.y1; y < window.y2; ++y) {
    std::memmove(cell(screen, window.x1, y), cell(screen, window.x1, y + 1), row_bytes);
  }
  blank_row(screen, window.y2);
}

void line_feed(uint8_t* screen) {
  if (++cur_y > height()) {
    scroll_up(screen);
    cur_y = height();
  }
}

void put_char(uint8_t* screen, uint8_t ch) {
  switch (ch) {
    case 7:  // the bell: nothing to show
      return;
    case 8:
      if (cur_x > 1) --cur_x;
      return;
    case 10: line_feed(screen); return;
    case 13: cur_x = 1; return;
    default: break;
  }
  uint8_t* c = cell(screen, window.x1 + cur_x - 1, window.y1 + cur_y - 1);
  c[0] = ch;
  c[1] = attr;
  if (++cur_x > width()) {
    cur_x = 1;
    line_feed(screen);
  }
}

// One cell back for line editing, onto the previous row when the echo had wrapped.
void step_back() {
  if (cur_x > 1) {
    --cur_x;
  } else if (cur_y > 1) {
    cur_x = width();
    --cur_y;
  }
}

void erase_last(uint8_t* screen) {
  step_back();
  const int x = cur_x, y = cur_y;
  put_char(screen, ' ');
  cur_x = x;
  cur_y = y;
}

void take_foot_word_down() {
  if (!foot_said) return;
  std::memcpy(cell(video(), 1, kRows), foot_under, sizeof foot_under);
  foot_said = false;
}

}  // namespace

void say_on_foot_row(const char* text) {
  take_foot_word_down();
  uint8_t* row = cell(video(), 1, kRows);
  std::memcpy(foot_under, row, sizeof foot_under);
  foot_said = true;
  const size_t n = std::strlen(text);
  for (int x = 0; x < kCols; ++x) {
    const size_t k = static_cast<size_t>(x);
    const uint8_t ch = k >= 1 && k < kCols - 1 && k - 1 < n ? static_cast<uint8_t>(text[k - 1]) : ' ';
    // The code page's letters too (a file name's "ä"), no control codes.
    row[2 * x] = ch >= 0x20 && ch != 0x7F ? ch : ' ';
  }
}

void set_text_window(int x1, int y1, int x2, int y2) {
  if (!valid_rect(x1, y1, x2, y2)) return;
  window = {x1, y1, x2, y2};
  cur_x = cur_y = 1;
  sync_cursor();
}

void clear_text_window() {
  uint8_t* screen = video();
  for (int y = window.y1; y <= window.y2; ++y) blank_row(screen, y);
  cur_x = cur_y = 1;
  sync_cursor();
}

void goto_cell(int x, int y) {
  if (x < 1 || y < 1 || x > width() || y > height()) return;
  cur_x = x;
  cur_y = y;
  sync_cursor();
}

void print_formatted(const char* format, ...) {
  uint8_t* screen = video();
  // A plain text (a transfer's progress mark after every byte, most labels) needs no
  // formatting pass.
  if (std::strchr(format, '%') == nullptr) {
    if (*format == '\0') return;
    for (int i = 0; format[i] != '\0' && i < kFormatBytes - 1; ++i) put_char(screen, static_cast<uint8_t>(format[i]));
    sync_cursor();
    return;
  }
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return;
  const int shown = n < kFormatBytes ? n : kFormatBytes - 1;
  for (int i = 0; i < shown; ++i) put_char(screen, static_cast<uint8_t>(text[i]));
  sync_cursor();
}

void set_text_fg(int colour) { attr = static_cast<uint8_t>((attr & 0x70) | (colour & 0x8F)); }

void set_text_bg(int colour) { attr = static_cast<uint8_t>((attr & 0x8F) | ((colour & 0x07) << 4)); }

void set_text_attr(int attribute) { attr = static_cast<uint8_t>(attribute); }

void save_screen_rect(int x1, int y1, int x2, int y2, uint8_t* buffer) {
  if (!valid_rect(x1, y1, x2, y2)) return;
  const uint8_t* screen = video();
  const size_t row_bytes = static_cast<size_t>(x2 - x1 + 1) * 2;
  for (int y = y1; y <= y2; ++y, buffer += row_bytes) {
    std::memcpy(buffer, screen + ((y - 1) * kCols + (x1 - 1)) * 2, row_bytes);
  }
}

void restore_screen_rect(int x1, int y1, int x2, int y2, const uint8_t* buffer) {
  if (!valid_rect(x1, y1, x2, y2)) return;
  uint8_t* screen = video();
  const size_t row_bytes = static_cast<size_t>(x2 - x1 + 1) * 2;
  for (int y = y1; y <= y2; ++y, buffer += row_bytes) {
    std::memcpy(cell(screen, x1, y), buffer, row_bytes);
  }
}

int read_key() {
  if (pending_scan >= 0) {
    const int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  pc::Regs regs;
  regs.ax = 0x0000;
  pc::int86(0x16, regs);
  const int ascii = regs.ax & 0xFF;
  if (ascii == 0) pending_scan = regs.ax >> 8;
  take_foot_word_down();
  return ascii;
}

int key_waiting() {
  if (pending_scan >= 0) return 1;
  pc::Regs regs;
  regs.ax = 0x0100;
  pc::int86(0x16, regs);
  return regs.ax != 0 ? 1 : 0;
}

void empty_keyboard() {
  while (key_waiting()) read_key();
}

void pause_ms(unsigned ms) { pc::pause_ms(ms); }

void notice_pause(unsigned ms) {
  pause_ms(ms);
  empty_keyboard();
}

void read_input_line(char* buffer, int size) {
  if (size <= 0) return;
  uint8_t* screen = video();
  int length = 0;
  for (;;) {
    const int key = read_key();
    if (key == 0) {
      (void)read_key();  // an extended key has no place in a line
      continue;
    }
    if (key == 13) break;
    if (key == 8) {
      if (length > 0) {
        --length;
        erase_last(screen);
      }
    } else if (key == 27) {
      for (; length > 0; --length) erase_last(screen);
    } else if (key >= 32 && length < size - 1) {
      buffer[length++] = static_cast<char>(key);
      put_char(screen, static_cast<uint8_t>(key));
    }
    sync_cursor();
  }
  buffer[length] = '\0';
  sync_cursor();
}

TextWindow text_window() { return window; }
int cursor_x() { return cur_x; }
int cursor_y() { return cur_y; }
uint8_t text_attr() { return attr; }

}  // namespace syxbox
