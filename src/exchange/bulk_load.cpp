#include "exchange/bulk_load.h"

#include "bank/record_check.h"
#include "exchange/sysex.h"
#include "exchange/transfer_keys.h"
#include "exchange/transfer_progress.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

bool load_gated = false;

const char* what_a_stopped_load_leaves(int p) {
  return p <= 0 ? "the synthesizer's bank is unchanged" : "the synthesizer holds a mix of both banks";
}

namespace {
// 20 ms and 15 ms pauses around a 266-byte packet; gated, the packet, its ACK and the
// synthesizer's latency.
constexpr uint32_t kNominalPacketUs = 35000 + 266 * 320;
constexpr uint32_t kGatedPacketUs = 272 * 320 + 2000;
const StateReset reset_hook([] { load_gated = false; });

TransferFace* face = nullptr;  // of the load under way

TransferOutcome leave(TransferOutcome o) {
  reader_watch_keys(false);
  return o;
}

void answer_byte(int taken) { face->step(TransferFace::Step::AnswerByte, taken); }

// The answer to what was just sent: its command value, as seek_answer gives it.
int answer(unsigned wait_ms) { return seek_answer(wait_ms, nullptr, answer_byte); }

// The answer must be an ACK; anything else (RJC, ERR, another message, nothing within the
// wait) ends the load, as does a key that ended the wait. packet: -1 for the WSD's answer.
TransferOutcome judge(int said, int packet) {
  if (test_step(said, kCommandAck)) return {};
  if (reader_saw_key() && face->key_ends_it()) return {Outcome::Key, packet};
  return {said == kCommandRjc   ? Outcome::Rejected
          : said == kCommandErr ? Outcome::AskedAgain
          : said == kAnswerCut  ? Outcome::CutShort
          : said < 0            ? Outcome::NoAnswer
                                : Outcome::OtherAnswer,
          packet};
}

// A load that did not end well: the RJC tells the synthesizer to leave its receive mode rather
// than wait for packet p for ever, and the face tells why.
TransferOutcome stop_load(TransferOutcome o) {
  send_template(rjc_message);
  face->tell(o);
  return leave(o);
}

void send_packet(const uint8_t* slot) {
  send_values(dat_header, 5);
  uint16_t sum = 0;
  // A slot without its end marker is cut at the slot's end.
  for (int i = 0; i < kSlotBytes && slot[i] != kListEnd; ++i) {
    face->step(TransferFace::Step::ByteOut);
    sum = static_cast<uint16_t>(sum + slot[i]);
    exchange_put(slot[i]);
  }
  exchange_put(static_cast<uint8_t>((0 - sum) & 0x7F));
  exchange_put(kSysexEnd);
}

// One packet and its answer. Paced, the packet goes 20 ms after the answer before it and
// its answer is looked for 15 ms after its last byte; gated, both happen at once.
int send_and_answer(const uint8_t* slot) {
  if (!load_gated) exchange_pause_ms(20);
  send_packet(slot);
  face->step(TransferFace::Step::PacketOut);
  if (!load_gated) exchange_pause_ms(15);
  return answer(kAnswerWaitMs);
}
}  // namespace

TransferOutcome load_bank(const uint8_t* bank, TransferFace& f) {
  face = &f;
  drain_queue();
  // A bank image that is not a whole bank is not sent at all: nothing of the synthesizer's
  // bank is overwritten by a load that could only fail part way.
  if (const int slot = check_bank_image(bank); slot >= 0) {
    f.tell({Outcome::UnfitBank, slot});
    return leave({Outcome::UnfitBank, slot});
  }
  if (!f.go()) return leave({Outcome::Declined, -1});

  drain_queue();
  exchange_pause_ms(25);
  send_template(wsd_request);
  exchange_pause_ms(25);
  f.step(TransferFace::Step::Asked);
  transfer_begins();
  // The WSD's own answer, before any packet: an ACK found later belongs to a packet.
  if (const TransferOutcome wsd = judge(answer(kHandshakeWaitMs), -1); !wsd.done())
    return stop_load(wsd);
  drain_queue();
  f.packets_begin(load_gated ? kGatedPacketUs : kNominalPacketUs);

  for (int p = 0; p < kSlotCount; ++p) {
    if (f.key_ends_it()) return stop_load({Outcome::Key, p});
    f.packet(p);
    int said = send_and_answer(bank + p * kSlotBytes);
    // ERR: the synthesizer asks for the packet again.
    for (int sent = 0; said == kCommandErr && sent < handshake_retries; ++sent) {
      drain_queue();
      said = send_and_answer(bank + p * kSlotBytes);
    }
    if (const TransferOutcome how = judge(said, p); !how.done()) return stop_load(how);
    drain_queue();
  }
  exchange_pause_ms(25);
  send_template(eod_message);
  f.key_ends_it();  // pressed during the last packet: meant for the transfer, not the menu
  return leave({});
}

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
  set_text_window(1, 1, 80, 25);
  set_text_fg(15);
  set_text_bg(1);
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
