// The one selection routine of every list.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace syxbox {

// Where the right button's note goes: the list knows nothing of MIDI, so the program's top
// wires the note messages in once; until then the button plays nothing.
struct NotePlayer {
  void (*on)(int key, int velocity) = nullptr;
  void (*off)(int key) = nullptr;
};
void set_note_player(NotePlayer player);

// The right mouse button's note, as every list plays it: its key by the pointer's column,
// its velocity by the pointer's height, sounding until the button comes up.
struct PointerNote {
  bool sounding = false;
  int key = 0;
  // One poll's buttons and pointer (the driver's pixels).
  void follow(int buttons, int x, int y);
  void stop();
};

constexpr int kPickLeave = 255;
constexpr int kPickScrollUp = 100;
constexpr int kPickScrollDown = 101;

// A list's two attributes: its items' and the highlight bar's.
struct ListColours {
  uint8_t normal, selected;
};
// The lists' colours (background, then text): white on blue with a blue-on-grey bar (the
// main menu, the bank listing, the file lists); the same on magenta (the directory
// browser) and on brown (the disk menu); black on cyan with a cyan-on-black bar (the disk
// directory menu). Every list in monochrome: white on black, the bar black on grey.
constexpr ListColours kBlueList{0x1F, 0x71};
constexpr ListColours kMagentaList{0x5F, 0x75};
constexpr ListColours kBrownList{0x6F, 0x76};
constexpr ListColours kCyanList{0x30, 0x03};
constexpr ListColours kMonoList{0x0F, 0x70};

// A list the caller has drawn: up to four columns 20 cells apart, item i in column
// i / (last_row + 1).
struct ListShape {
  int items = 0;
  int top = 0, left = 0;  // the first item's cell, 0-based
  int last_row = 0;       // a column's last row, from 0
  int bar_width = 0;
  int video_mode = 2;          // 2 colour; any other: monochrome
  bool keep_position = false;  // start where the last list's bar was left (picker_row/_col_offset)
  ListColours colours = kBlueList;
  // A window onto a longer list: Up on its first row, Down on its last and the scroll
  // spots return kPickScrollUp / kPickScrollDown.
  bool scrolls = false;
  int help_page = 1;  // the page F1 (or a click on the help label) shows first (ui/help.h)
};

// The item chosen (from 0), kPickLeave, or a scroll code.
int pick_item(const ListShape& list);

// While a list waits, an extended key its caller serves, as F1 opens the help: the action
// is called with the item under the bar, and the list goes on as it was. One at a time,
// for the guard's life; the one before comes back after it.
constexpr int kScanF2 = 60;
// The " [F2 VIEW]" label at the foot of the main screen, from 0-based column 19 of row 22;
// a left click on "[F2 VIEW]" is F2, as a click on the help label is F1.
constexpr int kViewLabelCol = 19, kViewLabelRow = 22;
// A left click on cells 70-75 of that row, "[ESC E" of the " [ESC EXIT]" label, is Esc.
constexpr int kExitLabelRow = 22, kExitLabelFrom = 70, kExitLabelTo = 75;
class PickKey {
 public:
  PickKey(int scan, std::function<void(int item)> action);
  // Several keys at once, the action told which.
  PickKey(std::initializer_list<int> scans, std::function<void(int scan, int item)> action);
  ~PickKey();
  PickKey(const PickKey&) = delete;
  PickKey& operator=(const PickKey&) = delete;

 private:
  std::vector<int> scans_before_;
  std::function<void(int, int)> action_before_;
};
// Called from a served key's action: the list ends once the action is done, giving
// `result` (a code of the caller's, above the items and below the picker's own codes).
void pick_end(int result);

// The remembered position, shared by all lists.
extern int8_t picker_row;
extern int8_t picker_col_offset;

}  // namespace syxbox
