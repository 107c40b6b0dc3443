// A patch seen whole on the screens: its parameters over seven pages (the patch, then each
// tone and its two partials), each tone's structure drawn and its envelopes drawn as lines
// in boxes. A page is laid out as cells, one a parameter, so that an editor can move over
// them; the view only reads the patch, and the editor (view/patch_editor.h) changes it.
#pragma once

#include <cstdint>

#include "d50/parameters.h"

namespace syxbox {

constexpr int kViewPages = 7;  // the blocks, in the instrument's order of showing them
constexpr int kViewMaxCells = 64;

// Where a parameter's value is on the screen: 1-based, right-aligned in `width` cells.
struct ViewCell {
  const d50::Param* param;
  int col, row, width;
};
// The cells of a page, in the order a cursor would visit them; their count.
int view_cells(int page, ViewCell* out);
const char* view_page_title(int page);

// The page drawn on the whole screen, through the console, with the keys of the foot row
// (none: the view's own).
void draw_patch_view(const uint8_t* patch, int page, int video_mode, const char* foot = nullptr);
// One cell's value, in the colours of the page's current tab when selected.
void draw_view_cell(const uint8_t* patch, const ViewCell& cell, int video_mode, bool selected);
// The page whose tab is at 1-based column col of the top row, or -1.
int view_page_at(int col);
// The view until Esc, from its first page: PgDn and PgUp (or Tab) turn the pages, F1 the
// help. The screen is then as it was, the full screen active in white on blue.
void show_patch_view(const uint8_t* patch, int video_mode);

// F2 in the bank listing: patch n of the bank image.
void view_bank_patch(const uint8_t* bank, int n);

}  // namespace syxbox
