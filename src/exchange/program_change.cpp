#include "exchange/program_change.h"

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "midi/mpu401.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/mouse.h"

namespace syxbox {

constexpr uint8_t kProgramChange = 0xC0;  // on the unit's channel

void send_program_change(int place) {
  midi_put(on_unit_channel(kProgramChange));
  midi_put(static_cast<uint8_t>(place));
}

void program_change_picker() {
  pick_from_listing([](int choice) {
    if (!bank_in_synth) {
      show_listing_refusal("you must load bank first!");
      return;
    }
    send_program_change(choice);
    goto_cell(25, 20);
    print_formatted("choice =  ");
    for (int k = 0; k < kNameChars; ++k) print_formatted("%c", name_table[choice][k]);
  });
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
  show_listing_notice({"No Bank", "To display"}, 2, 1000);
}

}  // namespace syxbox
