// Framed windows, the standard popup and highlight bars.
#pragma once

#include <cstdint>

namespace syxbox {

constexpr int kPopupSaveBytes = 1248;  // 48 x 13 cells of the standard popup

void open_frame(int x1, int y1, int x2, int y2, int style);
// The full 80 x 25 window active in white on blue: where every screen leaves the console.
void whole_screen_window();
// A screen that took the whole of it ends: the 80 x 25 cells saved before it back, the full
// window active (whole_screen_window), the pointer shown.
void give_back_screen(const uint8_t* saved);
void draw_frame(int x1, int y1, int x2, int y2, int style);
void open_popup(int fg, int bg, uint8_t* popup_save, int video_mode);
void close_popup(int fg, int bg, uint8_t* popup_save, int video_mode);
void paint_bar(int row, int col, int width, uint8_t attr, int video_mode);
// The attributes under a bar's cells, and putting them back: what a bar covered on cells
// that belong to no list item.
void read_bar(int row, int col, int width, uint8_t* attrs, int video_mode);
void restore_bar(int row, int col, int width, const uint8_t* attrs, int video_mode);

}  // namespace syxbox
