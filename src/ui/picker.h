// The one selection routine of every list.
#pragma once

#include <cstdint>
#include <functional>

namespace syxbox {

constexpr int kPickLeave = 255;
constexpr int kPickScrollUp = 100;
constexpr int kPickScrollDown = 101;

int pick_item(int count, int top_row, int left_col, int last_row, int bar_width, int video_mode,
              int keep_position, uint8_t normal_attr, uint8_t selected_attr, int scroll_mode);

// While a list waits, an extended key its caller serves, as F1 opens the help: the action
// is called with the item under the bar, and the list goes on as it was. One at a time,
// for the guard's life; the one before comes back after it.
constexpr int kScanF2 = 60;
// The " [F2 VIEW]" label at the foot of the main screen, from 0-based column 19 of row 22;
// a left click on "[F2 VIEW]" is F2, as a click on the help label is F1.
constexpr int kViewLabelCol = 19, kViewLabelRow = 22;
class PickKey {
 public:
  PickKey(int scan, std::function<void(int item)> action);
  ~PickKey();
  PickKey(const PickKey&) = delete;
  PickKey& operator=(const PickKey&) = delete;

 private:
  int scan_before_;
  std::function<void(int)> action_before_;
};

// The remembered position, shared by all lists.
extern int8_t picker_row;
extern int8_t picker_col_offset;

}  // namespace syxbox
