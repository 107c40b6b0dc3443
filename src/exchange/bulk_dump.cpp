#include "exchange/bulk_dump.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_image.h"
#include "bank/record_check.h"
#include "exchange/sysex.h"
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
// A 266-byte packet and the 6-byte ACK; the 25 ms pause passes while the packet arrives.
constexpr uint32_t kNominalPacketUs = 272 * 320 + 3000;

TransferFace* face = nullptr;  // of the dump under way

TransferOutcome leave(TransferOutcome o) {
  reader_watch_keys(false);
  return o;
}

// A failure at packet p: the RJC stops the synthesizer sending (it leaves its transfer mode
// rather than wait for an ACK for ever), and the face tells it.
TransferOutcome stopped(Outcome what, int p) {
  send_template(rjc_message);
  face->tell({what, p});
  return leave({what, p});
}

void byte_in() { face->step(TransferFace::Step::ByteIn); }

// Rejected: the synthesizer ended the dump with RJC, so asking again is of no use.
enum class PacketFault { None, TimedOut, CutShort, Checksum, Malformed, Rejected };

Outcome outcome_of(PacketFault fault) {
  switch (fault) {
    case PacketFault::TimedOut: return Outcome::NoAnswer;
    case PacketFault::CutShort: return Outcome::CutShort;
    case PacketFault::Checksum: return Outcome::BadChecksum;
    case PacketFault::Rejected: return Outcome::Rejected;
    default: return Outcome::Malformed;
  }
}

// Packet p into its slot, judged: a DAT of this synthesizer, whole, with the packet's own
// address, its 256 data bytes (128 for the last) and their checksum. On success the
// checksum's place holds FFh, as the image keeps it.
PacketFault read_packet(int p, uint8_t* bank, unsigned wait_ms) {
  uint8_t* slot = bank + p * kSlotBytes;
  const int command = seek_answer(wait_ms, nullptr, nullptr);
  if (command != kCommandDat) {
    slot[0] = kListEnd;  // what collecting nothing leaves
    if (command == kAnswerCut) return PacketFault::CutShort;
    if (command == kCommandRjc) return PacketFault::Rejected;
    return command < 0 ? PacketFault::TimedOut : PacketFault::Malformed;
  }
  const int expected = 3 + slot_data_bytes(p) + 1;  // address, data, checksum
  const Collected c = collect_step(slot, kSlotBytes, nullptr, byte_in, expected);
  if (c.overran) return PacketFault::Malformed;
  if (!c.complete || c.count < expected) return PacketFault::CutShort;
  if (slot[expected - 1] != slot_checksum(p, expected - 2, bank)) return PacketFault::Checksum;
  uint8_t kept[kSlotBytes];
  std::memcpy(kept, slot, kSlotBytes);
  kept[expected - 1] = kListEnd;
  if (check_slot(kept, p) != RecordFault::None) return PacketFault::Malformed;
  slot[expected - 1] = kListEnd;
  return PacketFault::None;
}

// Packet p, asked for again with ERR up to handshake_retries times while it comes bad. The
// rest of a bad packet is let pass first, so that what follows the ERR is the packet again;
// and the slot is put back as it was, so that a packet good at its second sending leaves
// the same image as one good at its first.
PacketFault receive_packet(int p, uint8_t* bank) {
  uint8_t before[kSlotBytes];
  std::memcpy(before, bank + p * kSlotBytes, kSlotBytes);
  PacketFault fault = read_packet(p, bank, p == 0 ? kHandshakeWaitMs : kAnswerWaitMs);
  for (int asked = 0; asked < handshake_retries; ++asked) {
    if (fault == PacketFault::None || fault == PacketFault::Rejected || reader_saw_key()) break;
    settle_queue(kQuietGapMs);
    if (reader_saw_key()) break;
    std::memcpy(bank + p * kSlotBytes, before, kSlotBytes);
    send_template(err_message);
    fault = read_packet(p, bank, kAnswerWaitMs);
  }
  return fault;
}
}  // namespace

void send_ack() { send_template(ack_message); }

TransferOutcome dump_bank(uint8_t* bank, TransferFace& f) {
  face = &f;
  if (!f.go()) return leave({Outcome::Declined, -1});
  drain_queue();
  exchange_pause_ms(20);
  send_template(rqd_request);
  exchange_pause_ms(100);
  f.packets_begin(kNominalPacketUs);
  transfer_begins();

  for (int p = 0; p < kSlotCount; ++p) {
    if (f.key_ends_it()) return stopped(Outcome::Key, p);
    exchange_pause_ms(25);
    f.packet(p);
    const PacketFault fault = receive_packet(p, bank);
    if (fault != PacketFault::None) {
      if (reader_saw_key() && f.key_ends_it()) return stopped(Outcome::Key, p);
      return stopped(outcome_of(fault), p);
    }
    f.step(TransferFace::Step::PacketIn);
    send_ack();
  }
  // The synthesizer closes the dump with EOD, its answer to the last ACK: taken here, so
  // that the next request does not meet it as its own answer.
  if (seek_answer(kAnswerWaitMs, nullptr, nullptr) >= 0) drain_queue();
  f.key_ends_it();  // pressed during the last packet: meant for the transfer, not the menu
  return leave({});
}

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
  set_text_window(1, 1, 80, 25);
  set_text_fg(15);
  set_text_bg(1);
  return o.done() ? 1 : 0;
}

namespace {
// The dump fills this image; the bank held is replaced only by a dump that ended well.
uint8_t incoming[kBankImageBytes];
const StateReset incoming_reset([] { std::memset(incoming, 0, sizeof incoming); });
}  // namespace

// A dump declined, ended by a key or failed leaves the bank held, its name and its flags as
// they were.
void menu_bulk_dump() {
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  std::memcpy(incoming, bank_image, sizeof incoming);  // what a short last slot keeps past its end
  const int result = bulk_dump(incoming);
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
