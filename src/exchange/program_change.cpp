#include "exchange/program_change.h"

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "midi/mpu401.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"

namespace syxbox {

constexpr uint8_t kProgramChange = 0xC0;  // channel 1

void program_change_picker() {
  mouse_show();
  for (;;) {
    const int choice = pick_item(64, 2, 1, 15, 18, video_mode, 0, 0x1F, 0x71, 0);
    if (choice == kPickLeave) {
      mouse_set_position(208, 94);
      return;
    }
    if (choice < 0 || choice >= kNameCount) continue;
    if (bank_in_synth) {
      midi_put(kProgramChange);
      midi_put(static_cast<uint8_t>(choice));
      goto_cell(25, 20);
      print_formatted("choice =  ");
      for (int k = 0; k < kNameChars; ++k) print_formatted("%c", name_table[choice][k]);
    } else {
      show_listing_refusal("you must load bank first!");
    }
  }
}

void menu_program_change() {
  if (!patch_ready) return;
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  set_text_window(1, 1, 80, 25);
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  set_text_bg(1);
  set_text_fg(15);
  mouse_show();
  if (bank_ready) {
    run_bank_listing(program_change_picker);
    return;
  }
  mouse_hide();
  save_screen_rect(13, 11, 27, 21, popup_save);
  set_text_bg(6);
  set_text_fg(15);
  mouse_show();
  open_frame(13, 11, 27, 21, 1);
  goto_cell(2, 2);
  print_formatted("No Bank");
  goto_cell(2, 3);
  print_formatted("To display");
  pause_ms(1000);
  mouse_hide();
  restore_screen_rect(13, 11, 27, 21, popup_save);
  set_text_bg(1);
  set_text_fg(15);
  mouse_show();
  set_text_window(1, 1, 80, 25);
}

}  // namespace syxbox
