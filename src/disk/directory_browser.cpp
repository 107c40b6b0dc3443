#include "disk/directory_browser.h"

#include <cstring>

#include "disk/file_list.h"
#include "disk/file_names.h"
#include "machine/pc.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"

namespace syxbox {

namespace {

// As shown, and the whole host names to change into.
char names[kBrowserNames][kShownNameBytes];
char full_names[kBrowserNames][kFullNameBytes];

// " PATH = " takes 8 of the list window's 36 columns, from its third.
constexpr int kPathRoom = 36 - 2 - 8;

const StateReset reset_hook([] {
  std::memset(names, 0, sizeof names);
  std::memset(full_names, 0, sizeof full_names);
});

// The first 64 directories in the order found: nothing is kept past the list. Ordinary
// files, which the search returns as well, are nothing to change into. `unlisted` counts
// the directories past the list.
int read_names(int& unlisted) {
  int count = 0;
  unlisted = 0;
  pc::FindData found;
  for (bool more = pc::find_first("*", pc::kAttrDirectory, found); more; more = pc::find_next(found)) {
    if (found.attrib != pc::kAttrDirectory) continue;
    if (count == kBrowserNames) {
      ++unlisted;
      continue;
    }
    static_assert(sizeof found.name == kFullNameBytes);
    std::memcpy(full_names[count], found.name, kFullNameBytes);
    shown_name(full_names[count], names[count]);
    ++count;
  }
  return count;
}

}  // namespace

void browse_directories() {
  draw_frame(16, 6, 54, 16, 1);
  goto_cell(39, 2);
  print_formatted("%c", 0x1E);
  for (int row = 3; row <= 8; ++row) {
    goto_cell(39, row);
    print_formatted("%c", 0xB1);
  }
  goto_cell(39, 9);
  print_formatted("%c", 0x1F);
  set_text_window(17, 5, 52, 12);
  int top = 0;
  bool running = true;
  while (running) {
    mouse_hide();
    clear_text_window();
    char path[66];
    current_directory_text(path, sizeof path, kPathRoom);
    goto_cell(3, 1);
    print_formatted(" PATH = %s", path);
    int unlisted = 0;
    const int count = read_names(unlisted);
    const int visible = count < kBrowserRows ? count : kBrowserRows;
    if (top < 0) top = 0;
    if (top > count - visible) top = count - visible;
    for (int i = 0; i < visible; ++i) {
      goto_cell(4, 2 + i);
      // 12 cells for the name keep "<DIR>" in its column for every name shown.
      print_formatted(" %-12s <DIR> ", names[top + i]);
    }
    if (unlisted > 0) {
      goto_cell(4, kBrowserRows + 2);
      print_formatted(kUnlistedText, unlisted);
    }
    // The bar stays on a row of the list: a shorter list after a change of directory, or
    // none at all, would leave it below the names or over the path line.
    if (picker_row >= visible) picker_row = static_cast<int8_t>(visible > 0 ? visible - 1 : 0);
    if (picker_row < 0) picker_row = 0;
    picker_col_offset = 0;  // one column, whatever list ran before
    mouse_show();
    const int r = pick_item({.items = visible,
                             .top = 5,
                             .left = 18,
                             .last_row = visible,
                             .bar_width = 14,
                             .video_mode = video_mode,
                             .keep_position = true,
                             .colours = kMagentaList,
                             .scrolls = true});
    if (r == kPickScrollUp) {
      --top;
      pause_ms(100);
    } else if (r == kPickScrollDown) {
      ++top;
      pause_ms(100);
    } else if (r == kPickLeave) {
      running = false;
    } else if (r >= 0 && r < visible) {
      // The last name closes the browser once changed into (all names fit then).
      if (r == count - 1) running = false;
      char target[kFullNameBytes];
      std::memcpy(target, full_names[top + r], sizeof target);
      pc::change_directory(target);
    }
    // Any other result is a place past the names shown: there is nothing to change into.
  }
}

}  // namespace syxbox
