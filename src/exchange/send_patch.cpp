// The patch sent from the screens: its status text while it goes.
#include "exchange/send_patch.h"

#include "exchange/transfer_done.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
class SendScreen : public TransferFace {
 public:
  void step(Step, int) override {
    goto_cell(5, 2);
    print_formatted("%19s", "");
  }
};
}  // namespace

void send_patch() {
  goto_cell(5, 2);
  print_formatted("Sending to Synth -> ");
  SendScreen screen;
  transmit_patch(screen);
}

void menu_send_patch() {
  if (patch_ready) {
    mouse_hide();
    save_screen_rect(1, 1, 80, 25, screen_save);
    rows_to_tx();
    send_patch();
    mouse_hide();
    restore_screen_rect(1, 1, 80, 25, screen_save);
    mouse_show();
    say_patch_done("Patch sent: ");
  } else {
    open_popup(2, 0, popup_save, video_mode);
    goto_cell(5, 5);
    print_formatted(" You must get patch first ");
    notice_pause(1000);
    close_popup(15, 1, popup_save, video_mode);
  }
  keep_position = 1;
}

}  // namespace syxbox
