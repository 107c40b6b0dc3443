// The bank load's screen: the warning, the prompt, the packet count, a failure told.
#include "exchange/bulk_load.h"

#include "bank/record_check.h"
#include "exchange/transfer_keys.h"
#include "exchange/transfer_progress.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
// What the synthesizer holds once a load stopped with packet p not stored: the packets before
// it are this bank's, the rest its own.
void show_what_synth_holds(int row, int p, const char* how) {
  goto_cell(2, row);
  print_formatted("Load stopped%s at packet %d of %d:", how, p + 1, kSlotCount);
  goto_cell(2, row + 1);
  print_formatted("%s", what_a_stopped_load_leaves(p));
}

// The screen's face: the warning and its prompt, the packet count and the marks of the work,
// a failure told until a key.
class LoadScreen : public TransferFace {
 public:
  explicit LoadScreen(const uint8_t* bank) : bank_(bank) {}
  bool go() override {
    goto_cell(2, 2);
    print_formatted("WARNING: THIS PROCEDURE WILL OVERWRITE");
    goto_cell(2, 3);
    print_formatted("         ALL PRESENT DATA IN SYNTH BANK");
    goto_cell(2, 4);
    print_formatted("Follow these steps : ");
    goto_cell(2, 5);
    print_formatted("1. Press DATA TRANSFER on Synth ");
    goto_cell(2, 6);
    print_formatted("2. Next press (B.Load) and ENTER on Synth");
    goto_cell(2, 7);
    print_formatted("3. Now press any key on PC to receive data ");
    goto_cell(2, 9);
    print_formatted("   OR Press Esc to return to menu ");
    return prompt_go() != 0;
  }
  void packets_begin(uint32_t nominal_packet_us) override { progress_start(nominal_packet_us); }
  void packet(int p) override {
    goto_cell(10, 4);
    print_formatted("NOW LOADING DATA");
    progress_show(p);
  }
  void step(Step s, int n) override {
    switch (s) {
      case Step::Asked:
        clear_text_window();
        goto_cell(30, 4);  // where a packet's test starts, so that the texts stand where they do for one
        break;
      case Step::ByteOut:
      case Step::PacketOut:
        goto_cell(29, 4);
        print_formatted(s == Step::ByteOut ? "\\" : "/");
        break;
      case Step::AnswerByte:
        if (n <= 3) goto_cell(10, 2);
        break;
      default: break;
    }
  }
  bool key_ends_it() override { return key_ends_transfer() != 0; }
  void tell(const TransferOutcome& o) override {
    if (o.what == Outcome::UnfitBank) return refuse_unfit_bank(o.packet);
    const int p = o.packet < 0 ? 0 : o.packet;
    empty_keyboard();  // the texts are answered by a key pressed once they are up
    if (o.what == Outcome::Key) {
      clear_text_window();
      show_what_synth_holds(3, p, " by a key");
      goto_cell(1, 5);
    } else {
      // Each on a row of its own, blanked to the window's last cell but one: the status row
      // they may be written over ("NOW LOADING DATA   /") leaves nothing beside them.
      print_formatted("\n\r%-45s", " Did not receive MIDI ACK signature ");
      print_formatted("\n\r%-45s", " Check MIDI operation ");
      const int x = cursor_x(), y = cursor_y();
      show_what_synth_holds(9, p, "");
      goto_cell(x, y);
    }
    print_formatted("\n\r%-45s", " Press any key to return to main menu  ");
    await_key();
  }

 private:
  // Nothing was sent: the transfer counts as declined.
  void refuse_unfit_bank(int slot) {
    RecordFault fault = RecordFault::None;
    check_bank_image(bank_, &fault);
    decline_transfer();
    goto_cell(2, 2);
    print_formatted("THE BANK HELD CANNOT BE SENT:");
    goto_cell(2, 4);
    print_formatted("packet %d has %s.", slot + 1, record_fault_text(fault));
    goto_cell(2, 5);
    print_formatted("Nothing was sent to the Synth.");
    goto_cell(2, 9);
    print_formatted(" Press any key to return to main menu  ");
    read_key();
  }

  const uint8_t* bank_;
};
}  // namespace

int bulk_load(const uint8_t* bank) {
  empty_keyboard();  // typed before the warning was up: no answer to it
  clear_text_window();
  mouse_hide();
  set_text_bg(4);
  set_text_fg(15);
  mouse_show();
  open_frame(16, 4, 63, 16, 1);
  LoadScreen screen(bank);
  const TransferOutcome o = load_bank(bank, screen);
  whole_screen_window();
  return o.done() ? 1 : 0;
}

void menu_bulk_load() {
  if (!bank_ready) {
    // An image that was never filled holds no bank to send.
    open_popup(2, 0, popup_save, video_mode);
    goto_cell(5, 5);
    print_formatted(" You must get or load a bank first ");
    notice_pause(1000);
    close_popup(15, 1, popup_save, video_mode);
    return;
  }
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  const int result = bulk_load(bank_image);
  if (!transfer_declined()) bank_in_synth = static_cast<uint8_t>(result);
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  mouse_show();
  if (result == 1) say_on_foot_row("Bank loaded into the synthesizer");
}

}  // namespace syxbox
