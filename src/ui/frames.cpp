// Framed windows, the standard popup and the highlight bar.
#include "ui/frames.h"

#include "machine/pc.h"
#include "ui/console.h"
#include "ui/mouse.h"

namespace syxbox {
namespace {

struct FrameStyle {
  char horizontal, vertical, top_left, top_right, bottom_right, bottom_left;
};

// Code page 437 box characters; style 0 draws nothing.
constexpr FrameStyle frame_styles[2] = {
    {'\xC4', '\xB3', '\xDA', '\xBF', '\xD9', '\xC0'},  // 1: single line
    {'\xCD', '\xBA', '\xC9', '\xBB', '\xBC', '\xC8'},  // 2: double line
};

// The standard popup rectangle, absolute.
constexpr int kPopupX1 = 16, kPopupY1 = 4, kPopupX2 = 63, kPopupY2 = 16;

void put_char_at(int x, int y, char c) {
  goto_cell(x, y);
  print_formatted("%c", c);
}

}  // namespace

void open_frame(int x1, int y1, int x2, int y2, int style) {
  set_text_window(x1, y1, x2, y2);
  draw_frame(x1, y1, x2, y2, style);
  set_text_window(x1 + 1, y1 + 1, x2 - 1, y2 - 2);
  clear_text_window();
}

// The frame stops one row above the window's last row, so its bottom-right corner never
// lands in the window's bottom-right cell and nothing scrolls.
void draw_frame(int x1, int y1, int x2, int y2, int style) {
  if (style != 1 && style != 2) return;
  const FrameStyle& s = frame_styles[style - 1];
  const int w = x2 - x1 + 1;
  const int h = y2 - y1;
  put_char_at(1, 1, s.top_left);
  put_char_at(w, 1, s.top_right);
  for (int i = 2; i <= h - 1; ++i) {
    put_char_at(1, i, s.vertical);
    put_char_at(w, i, s.vertical);
  }
  for (int i = 2; i <= w - 1; ++i) {
    put_char_at(i, 1, s.horizontal);
    put_char_at(i, h, s.horizontal);
  }
  put_char_at(1, h, s.bottom_left);
  put_char_at(w, h, s.bottom_right);
}

void open_popup(int fg, int bg, uint8_t* popup_save, int video_mode) {
  mouse_hide();
  save_screen_rect(kPopupX1, kPopupY1, kPopupX2, kPopupY2, popup_save);
  set_text_bg(bg);
  set_text_fg(fg);
  if (video_mode == 3) set_text_attr(15);
  open_frame(kPopupX1, kPopupY1, kPopupX2, kPopupY2, 1);
  mouse_show();
}

void close_popup(int fg, int bg, uint8_t* popup_save, int video_mode) {
  set_text_window(1, 1, 80, 25);
  mouse_hide();
  restore_screen_rect(kPopupX1, kPopupY1, kPopupX2, kPopupY2, popup_save);
  set_text_bg(bg);
  set_text_fg(fg);
  if (video_mode == 3) set_text_attr(15);
  mouse_show();
}

namespace {

// Visits the attribute byte of each cell of a bar. A bar past column 79 runs on into the
// next row, as video memory is laid out; nothing outside video memory is touched, whatever
// position a list left.
template <typename Visit>
void for_each_bar_attr(int row, int col, int width, int video_mode, Visit visit) {
  uint8_t* video = pc::video_memory(video_mode == 3 ? pc::kMonoVideoSegment : pc::kColourVideoSegment);
  mouse_hide();
  for (int k = 0; k < width; ++k) {
    const long offset = static_cast<long>(row) * pc::kScreenCols * 2 + (col + k) * 2 + 1;
    if (offset >= 0 && offset < static_cast<long>(pc::kVideoBytes)) visit(video[offset], k);
  }
  mouse_show();
}

}  // namespace

// Attribute bytes only.
void paint_bar(int row, int col, int width, uint8_t attr, int video_mode) {
  for_each_bar_attr(row, col, width, video_mode, [attr](uint8_t& a, int) { a = attr; });
}

void read_bar(int row, int col, int width, uint8_t* attrs, int video_mode) {
  for_each_bar_attr(row, col, width, video_mode, [attrs](uint8_t& a, int k) { attrs[k] = a; });
}

void restore_bar(int row, int col, int width, const uint8_t* attrs, int video_mode) {
  for_each_bar_attr(row, col, width, video_mode, [attrs](uint8_t& a, int k) { a = attrs[k]; });
}

void whole_screen_window() {
  set_text_window(1, 1, 80, 25);
  set_text_fg(15);
  set_text_bg(1);
}

void give_back_screen(const uint8_t* saved) {
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, saved);
  whole_screen_window();
  mouse_show();
}

}  // namespace syxbox
