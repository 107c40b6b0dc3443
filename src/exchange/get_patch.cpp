// The patch fetch's screen: its window, and a reply that never came told until a key.
#include "exchange/get_patch.h"

#include <cstring>

#include "exchange/transfer_done.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "state/ways_out.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
constexpr int kPart1Data = 256;
constexpr int kPart2Data = 192;

// The screen's face: its window, the failure's texts and the key that answers them.
class GetScreen : public TransferFace {
 public:
  bool go() override {
    mouse_hide();
    set_text_bg(11);
    set_text_fg(15);
    open_frame(16, 4, 63, 16, 1);
    mouse_show();
    return true;
  }
  void step(Step s, int n) override {
    if (s == Step::Asked) {
      goto_cell(10, 6);
      print_formatted("Receiving Data <- ");
    } else if (s == Step::PartsJudged) {
      goto_cell(10, 3);
      if (n & 1) show_checksum_error(3, "checksum1 ERROR !");
      goto_cell(10, 4);
      if (n & 2) show_checksum_error(4, "checksum2 ERROR !");
      goto_cell(10, 3);
      print_formatted("%20s", "");
    }
  }
  bool key_ends_it() override {
    if (key_waiting()) abort_exit();
    return false;
  }
  void tell(const TransferOutcome&) override {
    empty_keyboard();  // typed while the queue was empty: no answer to texts not yet up
    clear_text_window();
    print_formatted("Did not receive second MIDI signature.");
    print_formatted("\n\r Check MIDI operation \n ");
    print_formatted("\n\r Press any key to return to main menu  ");
    read_key();
  }

 private:
  static void show_checksum_error(int row, const char* text) {
    print_formatted("%s", text);
    notice_pause(400);
    goto_cell(10, row);
    print_formatted("%17s", "");
  }
};
}  // namespace

int get_patch(uint8_t (&into)[2][kRxRecordBytes]) {
  // A key typed before the request went out would end the program at once.
  empty_keyboard();
  GetScreen screen;
  const TransferOutcome o = fetch_patch(screen, into);
  whole_screen_window();
  return o.done() ? 1 : 0;
}

void rx_to_rows() {
  for (int k = 0; k < kPart1Data; ++k) patch_rows[k / 64][k % 64] = rx_patch[0][3 + k];
  for (int k = 0; k < kPart2Data; ++k) {
    int b = kPart1Data + k;
    patch_rows[b / 64][b % 64] = rx_patch[1][3 + k];
  }
}

namespace {
// The get fills these records; the patch held is replaced only by a get that ended well.
uint8_t incoming[2][kRxRecordBytes];
const StateReset incoming_reset([] { std::memset(incoming, 0, sizeof incoming); });
}  // namespace

// A get declined or failed leaves the patch held, its rows and its flags as they were.
void menu_get_patch() {
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  int got = 0;
  if (!patch_edited || transfer_may_replace("patch")) {
    set_text_bg(11);
    set_text_fg(15);
    mouse_show();
    open_frame(16, 4, 63, 16, 1);
    std::memcpy(incoming, rx_patch, sizeof incoming);  // past the records' ends, as they were
    got = get_patch(incoming);
  }
  if (got) {
    std::memcpy(rx_patch, incoming, sizeof rx_patch);
    patch_ready = patch_unsaved = 1;
    patch_edited = 0;  // the temporary area the editor kept in step
    rx_to_rows();
  }
  keep_position = 1;
  whole_screen_window();
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  mouse_show();
  if (got) say_patch_done("Patch got: ", true);
}

}  // namespace syxbox
