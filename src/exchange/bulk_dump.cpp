#include "exchange/bulk_dump.h"

#include "bank/bank_image.h"
#include "exchange/sysex.h"
#include "exchange/transfer_progress.h"
#include "shell/menu_actions.h"
#include "shell/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
// A 266-byte packet and the 6-byte ACK; the 25 ms pause passes while the packet arrives.
constexpr uint32_t kNominalPacketUs = 272 * 320 + 3000;

int leave(int result) {
  set_text_window(1, 1, 80, 25);
  set_text_fg(15);
  set_text_bg(1);
  return result;
}

void spin() {
  goto_cell(29, 4);
  print_formatted("\\");
}

// Whole, fitting its slot, and with the sum of what came before its checksum byte.
bool packet_good(int slot, const uint8_t* bank, const Collected& c) {
  if (!c.complete || c.overran || c.count == 0) return false;
  return bank[slot * kSlotBytes + c.count - 1] == slot_checksum(slot, c.count - 2, bank);
}
}  // namespace

void send_ack() { send_template(ack_message); }

int bulk_dump(uint8_t* bank) {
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
  if (read_key() == 27) return leave(0);

  goto_cell(20, 1);
  print_formatted("Receiving Data <- ");
  drain_queue();
  exchange_pause_ms(20);
  send_template(rqd_request);
  exchange_pause_ms(100);
  progress_start(kNominalPacketUs);

  for (int p = 0; p < kSlotCount; ++p) {
    if (key_waiting()) return leave(0);
    exchange_pause_ms(25);
    clear_text_window();
    goto_cell(10, 4);
    print_formatted("Receiving Data ");
    progress_show(p);
    uint8_t* slot = bank + p * kSlotBytes;
    Collected c;
    if (seek_step(nullptr)) {
      skip_step(nullptr);
      c = collect_step(slot, kSlotBytes, nullptr, spin);
    } else {
      slot[0] = kListEnd;  // what collecting from the empty queue leaves
    }
    if (!packet_good(p, bank, c)) {
      goto_cell(3, 5);
      print_formatted("    Checksum1 ERR  ");
      goto_cell(3, 6);
      print_formatted("Check MIDI-Synth Operation");
      goto_cell(3, 9);
      print_formatted("    Press any key  ");
      read_key();
      return leave(0);
    }
    slot[c.count - 1] = kListEnd;
    goto_cell(29, 4);
    print_formatted("/");
    send_ack();
  }
  return leave(1);
}

void menu_bulk_dump() {
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  bank_ready = static_cast<uint8_t>(bulk_dump(bank_image));
  bank_in_synth = bank_ready;
  build_name_table(bank_image, name_table);
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  set_text_bg(1);
  set_text_fg(15);
  mouse_show();
}

}  // namespace syxbox
