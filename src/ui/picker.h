// The one selection routine of every list.
#pragma once

#include <cstdint>

namespace syxbox {

constexpr int kPickLeave = 255;
constexpr int kPickScrollUp = 100;
constexpr int kPickScrollDown = 101;

int pick_item(int count, int top_row, int left_col, int last_row, int bar_width, int video_mode,
              int keep_position, uint8_t normal_attr, uint8_t selected_attr, int scroll_mode);

// The remembered position, shared by all lists.
extern int8_t picker_row;
extern int8_t picker_col_offset;

}  // namespace syxbox
