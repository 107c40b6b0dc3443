// The bank dump's screen: the steps, the prompt, the packet count, a failure told.
#include "exchange/bulk_dump.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_image.h"
#include "exchange/transfer_done.h"
#include "exchange/transfer_keys.h"
#include "exchange/transfer_progress.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
// Where a key stopped the last dump (0-based), or -1: the main menu then says so.
int stopped_at = -1;
const StateReset stopped_reset([] { stopped_at = -1; });

// Each in the 19 cells of the checksum text, which names the fault the user can act on.
const char* fault_text(Outcome what) {
  switch (what) {
    case Outcome::NoAnswer: return "  Packet timed out ";
    case Outcome::CutShort: return "  Packet cut short ";
    case Outcome::BadChecksum: return "    Checksum1 ERR  ";
    default: return "  Packet malformed ";
  }
}

// The screen's face: the steps to take on the synthesizer, the prompt, the packet count and
// the spinner, a failure told until a key.
class DumpScreen : public TransferFace {
 public:
  bool go() override {
    empty_keyboard();  // typed before the prompt was up: no answer to it
    mouse_hide();
    set_text_bg(11);
    set_text_fg(15);
    mouse_show();
    open_frame(16, 4, 63, 16, 1);
    goto_cell(2, 2);
    print_formatted("   Follow these steps : ");
    goto_cell(2, 3);
    print_formatted("1. Press DATA TRANSFER on Synth ");
    goto_cell(2, 4);
    print_formatted("2. Next press (B.Dump) and ENTER on Synth");
    goto_cell(2, 5);
    print_formatted("3. Now press any key on PC to receive data ");
    goto_cell(2, 7);
    print_formatted("Press Esc to return to menu ");
    if (!prompt_go()) return false;
    goto_cell(20, 1);
    print_formatted("Receiving Data <- ");
    return true;
  }
  void packets_begin(uint32_t nominal_packet_us) override { progress_start(nominal_packet_us); }
  void packet(int p) override {
    clear_text_window();
    goto_cell(10, 4);
    print_formatted("Receiving Data ");
    progress_show(p);
  }
  void step(Step s, int) override {
    goto_cell(29, 4);
    print_formatted(s == Step::ByteIn ? "\\" : "/");
  }
  bool key_ends_it() override { return key_ends_transfer() != 0; }
  void tell(const TransferOutcome& o) override {
    if (o.what == Outcome::Key) {
      stopped_at = o.packet;
      return;
    }
    goto_cell(3, 5);
    print_formatted("%s", fault_text(o.what));
    goto_cell(3, 6);
    print_formatted("Check MIDI-Synth Operation");
    goto_cell(3, 9);
    print_formatted("    Press any key  ");
    read_key();
  }
};
}  // namespace

int bulk_dump(uint8_t* bank) {
  stopped_at = -1;
  DumpScreen screen;
  const TransferOutcome o = dump_bank(bank, screen);
  whole_screen_window();
  return o.done() ? 1 : 0;
}

namespace {
// The dump fills this image; the bank held is replaced only by a dump that ended well.
uint8_t incoming[kBankImageBytes];
const StateReset incoming_reset([] { std::memset(incoming, 0, sizeof incoming); });
}  // namespace

// A dump declined, ended by a key or failed leaves the bank held, its name and its flags as
// they were; over a bank held nowhere else it begins only when the user says so.
void menu_bulk_dump() {
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  std::memcpy(incoming, bank_image, sizeof incoming);  // what a short last slot keeps past its end
  stopped_at = -1;
  const int result = bank_only_here() && !transfer_may_replace("bank") ? 0 : bulk_dump(incoming);
  if (result == 1) {
    std::memcpy(bank_image, incoming, sizeof incoming);
    bank_ready = bank_in_synth = bank_unsaved = 1;
    bank_file_name[0] = '\0';  // the synthesizer's bank, no file's
    build_name_table(bank_image, name_table);
  }
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  set_text_bg(1);
  set_text_fg(15);
  mouse_show();
  if (result == 1) say_done("Bank dumped: 64 patches", past_range_in_bank(bank_image));
  if (stopped_at >= 0) {
    char text[80];
    std::snprintf(text, sizeof text, "Dump stopped by a key at packet %d of %d: %s", stopped_at + 1, kSlotCount,
                  bank_ready ? "the bank held is as it was" : "no bank is held");
    say_on_foot_row(text);
  }
}

}  // namespace syxbox
