#include "exchange/send_patch.h"

#include "exchange/notes.h"
#include "exchange/sysex.h"
#include "exchange/transfer_done.h"
#include "midi/mpu401.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
void send_part(const uint16_t* address, const uint8_t* part) {
  send_template(dt1_header);
  uint16_t sum = 0;
  for (; *address != kTemplateEnd; ++address) {
    sum = static_cast<uint16_t>(sum + *address);
    exchange_put(static_cast<uint8_t>(*address));
  }
  for (int i = 0; i < kTxPartBytes && part[i] != kListEnd; ++i) {
    sum = static_cast<uint16_t>(sum + part[i]);
    exchange_put(part[i]);
  }
  exchange_put(static_cast<uint8_t>((0 - sum) & 0x7F));
  exchange_put(kSysexEnd);
}
}  // namespace

void rows_to_tx() {
  int n = 0;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 64; ++col) tx_part1[n++] = patch_rows[row][col];
  tx_part1[n] = kListEnd;
  n = 0;
  for (int row = 4; row < 7; ++row)
    for (int col = 0; col < 64; ++col) tx_part2[n++] = patch_rows[row][col];
  tx_part2[n] = kListEnd;
}

void transmit_patch(TransferFace& face) {
  send_part(part1_address, tx_part1);
  exchange_pause_ms(30);
  send_part(part2_address, tx_part2);
  exchange_pause_ms(100);
  for (int b = midi_get(); b >= 0 && b != kSysexEnd; b = midi_get()) {
  }
  face.step(TransferFace::Step::Asked);
  note_off(kSendPatchNoteOffKey);
}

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
