// The main screen and the menu loop, between start-up and the end of the program.
#include "shell/main_menu.h"

#include "shell/startup.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"
#include "ui/question.h"
#include "view/patch_editor.h"

namespace syxbox {
namespace {

constexpr const char* kItems[] = {
    "GET  PATCH FROM SYNTH TEMP AREA",
    "SEND PATCH  TO  SYNTH TEMP AREA",
    "BULK DUMP FROM SYNTH TO PC",
    "BULK LOAD FROM PC TO SYNTH",
    "DISK FILES",
    "PICK A PATCH ",
    "EXIT",
};
constexpr int kItemCount = 7;
constexpr int kResultExit = 6;
// Enter on the first row of a kept third-column position (offset 40).
constexpr int kResultProgramChange = 32;
// F3: the list ends for the LIBRARY screen, as the other actions run after it.
constexpr int kResultLibrary = 200;
constexpr int kScanF3 = 61;
// The menu window's last inner row, under the items; its last cell is left, so that no
// text reaches the corner, where the window would scroll.
constexpr int kQuestionCol = 1, kQuestionRow = 10, kQuestionCells = 45;

const char* unsaved_text() {
  if (bank_unsaved && patch_unsaved) return "Unsaved bank, patch";
  if (bank_unsaved) return "Unsaved bank";
  if (patch_unsaved) return "Unsaved patch";
  return nullptr;
}

// The main screen; the menu's inner window is left active, in its colours.
void paint_main_screen() {
  clear_text_window();
  draw_frame(1, 1, 80, 23, 1);
  goto_cell(20, 1);
  print_formatted(" SYXBOX  Version 1.0 ");
  goto_cell(69, 23);
  print_formatted(" [ESC EXIT]");
  goto_cell(9, 23);
  print_formatted(" [F1 HELP]");
  goto_cell(kViewLabelCol + 1, kViewLabelRow + 1);
  print_formatted(" [F2 VIEW] [F3 LIBRARY]");

  set_text_bg(1);
  set_text_fg(15);
  if (video_mode == 3) set_text_attr(15);
  open_frame(18, 5, 65, 17, 1);
  clear_text_window();
  for (int i = 0; i < kItemCount; ++i) {
    goto_cell(5, 2 + i);
    print_formatted("%s", kItems[i]);
  }
}

// With nothing unsaved the menu may end at once; else only on Enter to the question, and
// Esc stays in the menu. The screen is drawn again first: the exit label's click clears the
// active window, which after an action is the whole screen.
bool quit_confirmed() {
  const char* unsaved = unsaved_text();
  if (unsaved == nullptr) return true;
  mouse_hide();
  set_text_window(1, 1, 80, 25);
  set_text_bg(7);
  set_text_fg(0);
  paint_main_screen();
  goto_cell(kQuestionCol, kQuestionRow);
  const bool quit = ask_yes_no("%s. Quit", unsaved);
  goto_cell(kQuestionCol, kQuestionRow);
  print_formatted("%*s", kQuestionCells, "");
  mouse_show();
  return quit;
}

}  // namespace

MenuAction menu_action_for(int result) {
  switch (result) {
    case 0: return menu_get_patch;
    case 1: return menu_send_patch;
    case 2: return menu_bulk_dump;
    case 3: return menu_bulk_load;
    case 4: return menu_disk_files;
    case 5: return menu_pick_patch;
    case kResultProgramChange: return menu_program_change;
    case kResultLibrary: return menu_library;
    default: return nullptr;
  }
}

void draw_main_screen() {
  paint_main_screen();
  patch_ready = bank_ready = bank_in_synth = 0;
  bank_unsaved = patch_unsaved = patch_edited = 0;
  keep_position = 0;
  bank_file_name[0] = '\0';
}

void main_menu_loop() {
  for (;;) {
    cursor_hide();
    mouse_show();
    int result = 0;
    {
      // The menu's own list alone: F2 views the patch held over the menu, F3 leaves it for the library.
      const PickKey keys({kScanF2, kScanF3}, [](int scan, int) {
        if (scan == kScanF2) edit_held_patch();
        else pick_end(kResultLibrary);
      });
      result = pick_item({.items = kItemCount,
                          .top = 6,
                          .left = 22,
                          .last_row = 15,
                          .bar_width = 35,
                          .video_mode = video_mode,
                          .keep_position = keep_position != 0,
                          .colours = kBlueList});
    }
    if ((result == kResultExit || result == kPickLeave) && quit_confirmed()) return;
    if (MenuAction action = menu_action_for(result)) action();
  }
}

void main_menu() {
  draw_main_screen();
  main_menu_loop();
  orderly_exit();
}

}  // namespace syxbox
