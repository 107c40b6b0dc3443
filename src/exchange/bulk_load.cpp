#include "exchange/bulk_load.h"

#include "exchange/sysex.h"
#include "exchange/transfer_progress.h"
#include "shell/menu_actions.h"
#include "shell/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
// 20 ms and 15 ms pauses around a 266-byte packet.
constexpr uint32_t kNominalPacketUs = 35000 + 266 * 320;

int leave(int result) {
  set_text_window(1, 1, 80, 25);
  set_text_fg(15);
  set_text_bg(1);
  return result;
}

void cursor_to_status(int taken) {
  if (taken <= 3) goto_cell(10, 2);
}

void send_packet(const uint8_t* slot) {
  for (int i = 0; i < 5; ++i) exchange_put(static_cast<uint8_t>(dat_header[i]));
  uint16_t sum = 0;
  // A slot without its end marker is cut at the slot's end.
  for (int i = 0; i < kSlotBytes && slot[i] != kListEnd; ++i) {
    goto_cell(29, 4);
    print_formatted("\\");
    sum = static_cast<uint16_t>(sum + slot[i]);
    exchange_put(slot[i]);
  }
  exchange_put(static_cast<uint8_t>((0 - sum) & 0x7F));
  exchange_put(kSysexEnd);
}
}  // namespace

int bulk_load(const uint8_t* bank) {
  clear_text_window();
  drain_queue();
  mouse_hide();
  set_text_bg(4);
  set_text_fg(15);
  mouse_show();
  open_frame(16, 4, 63, 16, 1);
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
  if (read_key() == 27) return leave(0);

  drain_queue();
  exchange_pause_ms(25);
  send_template(wsd_request);
  exchange_pause_ms(25);
  clear_text_window();
  progress_start(kNominalPacketUs);

  for (int p = 0; p < kSlotCount; ++p) {
    if (key_waiting()) return leave(0);
    goto_cell(10, 4);
    print_formatted("NOW LOADING DATA");
    progress_show(p);
    exchange_pause_ms(20);
    send_packet(bank + p * kSlotBytes);
    goto_cell(29, 4);
    print_formatted("/");
    exchange_pause_ms(15);
    int command = seek_step(nullptr) ? skip_step(cursor_to_status) : -1;
    if (!test_step(command, kCommandAck)) {
      print_formatted("\n\r Did not receive MIDI ACK signature ");
      print_formatted("\n\r Check MIDI operation ");
      print_formatted("\n\r Press any key to return to main menu  ");
      read_key();
      return leave(0);
    }
    drain_queue();
  }
  exchange_pause_ms(25);
  send_template(eod_message);
  return leave(1);
}

void menu_bulk_load() {
  if (!bank_ready) {
    // An image that was never filled holds no bank to send.
    open_popup(2, 0, popup_save, video_mode);
    goto_cell(5, 5);
    print_formatted(" You must get or load a bank first ");
    exchange_pause_ms(1000);
    close_popup(15, 1, popup_save, video_mode);
    return;
  }
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  bank_in_synth = static_cast<uint8_t>(bulk_load(bank_image));
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  mouse_show();
}

}  // namespace syxbox
