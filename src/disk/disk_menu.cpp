#include "disk/disk_menu.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_image.h"
#include "disk/bank_files.h"
#include "disk/directory_browser.h"
#include "disk/file_list.h"
#include "disk/file_names.h"
#include "disk/patch_files.h"
#include "exchange/get_patch.h"
#include "exchange/transfer_done.h"
#include "machine/pc.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"

namespace syxbox {

namespace {

uint8_t menu_popup_save[kPopupSaveBytes];
// The whole screen while an action runs (and the submenu's popup save), and the screen
// under the browser's frame or the new-directory prompt.
uint8_t screen_buffer[kScreenSaveBytes];
uint8_t frame_buffer[kScreenSaveBytes];

const StateReset reset_hook([] {
  std::memset(menu_popup_save, 0, sizeof menu_popup_save);
  std::memset(screen_buffer, 0, sizeof screen_buffer);
  std::memset(frame_buffer, 0, sizeof frame_buffer);
});

// " CURRENT DIR = " from the fifth of the popup's 46 columns: a longer path would run
// over the popup's border.
constexpr int kCurrentDirRoom = 46 - 4 - 15;

enum Item { kPatchSave, kPatchLoad, kBankSave, kBankLoad, kDirectory, kExit };

// At (5, 2) of the submenu's inner window, in its colours: what a change of directory left
// is blanked out.
void show_current_dir() {
  char path[66];
  current_directory_text(path, sizeof path, kCurrentDirRoom);
  goto_cell(5, 2);
  print_formatted(" CURRENT DIR = %-*s", kCurrentDirRoom, path);
}

void refuse(const char* first, const char* second) {
  goto_cell(2, 7);
  print_formatted("%s", first);
  goto_cell(2, 8);
  print_formatted("%s", second);
  notice_pause(800);
  goto_cell(2, 7);
  print_formatted("        ");
  goto_cell(2, 8);
  print_formatted("        ");
}

// On the foot row, until the next key: "Bank saved as BANK1.d50".
void say_saved(const char* what, const char* name) {
  char text[80];
  std::snprintf(text, sizeof text, "%s saved as %s", what, name);
  say_done(text);
}

void begin_full_screen() {
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_buffer);
}

void end_full_screen() {
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_buffer);
  set_text_window(16, 4, 63, 16);
  set_text_bg(6);
  set_text_fg(15);
  mouse_show();
  mouse_show();
}

void load_window() {
  set_text_bg(1);
  set_text_fg(15);
  set_text_window(3, 3, 78, 21);
  set_text_bg(1);
  set_text_fg(15);
}

}  // namespace

void disk_menu(uint8_t* bank, char* file_name) {
  open_popup(15, 6, menu_popup_save, video_mode);
  if (video_mode == 3) set_text_attr(15);
  static const char* const items[] = {"Patch Save To Disk",  "Patch Load From Disk", "BULK Save To Disk",
                                      "BULK Load From Disk", "DISK DIRECTORY",       "  EXIT"};
  for (int i = 0; i < 6; ++i) {
    goto_cell(12, 3 + i);
    print_formatted("%s", items[i]);
  }
  bool leaving = false;
  while (!leaving) {
    bool saved = false;
    char saved_as[kBankFileNameBytes];
    mouse_show();
    const int result = pick_item({.items = 6,
                                  .top = 6,
                                  .left = 27,
                                  .last_row = 15,
                                  .bar_width = 25,
                                  .video_mode = video_mode,
                                  .colours = kBrownList});
    switch (result) {
      case kPatchSave:
        if (!patch_ready) {
          refuse("No patch", "To save");
          break;
        }
        begin_full_screen();
        set_text_window(1, 1, 80, 25);
        saved = save_patch_file(saved_as);
        if (saved) patch_unsaved = patch_edited = 0;
        end_full_screen();
        if (saved) say_saved("Patch", saved_as);
        break;
      case kPatchLoad:
        begin_full_screen();
        load_window();
        patch_ready = static_cast<uint8_t>(load_patch_file(video_mode) ? 1 : 0);
        rx_to_rows();
        end_full_screen();
        break;
      case kBankSave:
        // Any bank held can be saved, a file's too (under another name, for one): what the
        // listing offers to pick from is what can be kept.
        if (!bank_ready) {
          refuse("No Bank", "To save");
          break;
        }
        begin_full_screen();
        set_text_window(1, 1, 80, 25);
        saved = save_bank_file(bank, file_name);
        if (saved) bank_unsaved = 0;  // the bank is now that file's
        end_full_screen();
        if (saved) say_saved("Bank", file_name);
        break;
      case kBankLoad:
        begin_full_screen();
        load_window();
        // The flags change only when a file was read whole into the image: a cancel or a
        // failed file leaves the bank held as usable as it was.
        if (load_bank_file(bank, file_name, video_mode)) {
          bank_ready = 1;
          bank_in_synth = 0;
          bank_unsaved = 0;  // a file's bank in place of the one got
          leaving = true;
        }
        build_name_table(bank, name_table);
        end_full_screen();
        break;
      case kDirectory: directory_menu(); break;
      case kExit:
      case kPickLeave: leaving = true; break;
      default: break;
    }
  }
  close_popup(15, 1, menu_popup_save, video_mode);
}

void directory_menu() {
  mouse_hide();
  open_popup(0, 3, screen_buffer, video_mode);
  if (video_mode == 3) set_text_attr(15);
  goto_cell(14, 1);
  print_formatted("< DISK DIRECTORY > ");
  show_current_dir();
  static const char* const items[] = {"Change Path/Directory", "Make New Directory", "  EXIT"};
  for (int i = 0; i < 3; ++i) {
    goto_cell(12, 4 + i);
    print_formatted("%s", items[i]);
  }
  for (bool leaving = false; !leaving;) {
    mouse_show();
    const int result = pick_item({.items = 3,
                                  .top = 7,
                                  .left = 27,
                                  .last_row = 15,
                                  .bar_width = 25,
                                  .video_mode = video_mode,
                                  .colours = kCyanList});
    if (result == 0) {
      mouse_hide();
      save_screen_rect(14, 3, 61, 15, frame_buffer);
      mouse_show();
      set_text_bg(5);
      set_text_fg(15);
      open_frame(14, 3, 61, 15, 2);
      browse_directories();
      mouse_hide();
      restore_screen_rect(14, 3, 61, 15, frame_buffer);
      // The directory the browser left, at once.
      set_text_window(17, 5, 62, 14);
      set_text_bg(3);
      set_text_fg(0);
      if (video_mode == 3) set_text_attr(15);
      show_current_dir();
      set_text_window(16, 4, 63, 16);
      set_text_bg(6);
      set_text_fg(15);
      mouse_show();
    } else if (result == 1) {
      make_directory();
    } else if (result == 2 || result == kPickLeave) {
      leaving = true;
    }
  }
  close_popup(15, 1, screen_buffer, video_mode);
  set_text_window(16, 4, 63, 16);
  set_text_bg(6);
  set_text_fg(15);
}

void make_directory() {
  save_screen_rect(12, 10, 58, 15, frame_buffer);
  open_frame(12, 10, 58, 15, 2);
  cursor_show();
  cursor_shape(2, 5);
  goto_cell(5, 2);
  print_formatted("Name of New Directory ");
  goto_cell(30, 2);
  print_formatted("%12s", "");
  goto_cell(30, 2);
  set_text_fg(15);
  char name[14];
  read_input_line(name, sizeof name);
  cursor_hide();
  // A name that would leave the current directory makes nothing, like any invalid name.
  if (name_stays_here(name)) pc::make_directory(name);
  restore_screen_rect(12, 10, 58, 15, frame_buffer);
  set_text_window(16, 4, 63, 16);
  set_text_bg(6);
  set_text_fg(15);
}

void menu_disk_files() {
  mouse_hide();
  disk_menu(bank_image, bank_file_name);
  keep_position = 1;
}

}  // namespace syxbox
