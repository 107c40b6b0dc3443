#include "shell/startup.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_listing.h"
#include "exchange/notes.h"
#include "exchange/send_patch.h"
#include "machine/pc.h"
#include "midi/mpu401.h"
#include "shell/main_menu.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/mouse.h"
#include "ui/picker.h"
#include "view/patch_view.h"

namespace syxbox {
namespace {

constexpr int kExitRefusedSwitch = 2;

// The lists' right button plays its note through the MIDI messages, and a patch picked
// from the bank listing is sent by the exchange and seen (F2) in the patch view; wired
// here, at the program's top, as every fresh program (and every test's) is linked with it.
const struct Wiring {
  Wiring() {
    set_note_player({note_on, note_off});
    set_patch_sender([] {
      rows_to_tx();
      send_patch();
    });
    set_patch_viewer(view_bank_patch);
  }
} wiring;

void write_stdout(const char* text) { pc::write_stdout(text, std::strlen(text)); }

// The one switch: "/" and the interrupt level. Only the first argument's first two
// characters count. The help page teaches "\7", so a backslash leads the switch too.
void read_switch(int argc, const char* const* argv) {
  if (argc < 2 || (argv[1][0] != '/' && argv[1][0] != '\\')) return;
  const char choice = argv[1][1];
  char echo[4];
  const int n = std::snprintf(echo, sizeof echo, " %c ", choice);
  pc::write_stdout(echo, static_cast<size_t>(n));  // a NUL choice is echoed as printf would
  switch (choice) {
    case '2': irq_level = 2; break;
    case '3': irq_level = 3; break;
    case '5': irq_level = 5; break;
    case '7': irq_level = 7; break;
    default:
      print_formatted("No such option, Exiting program");
      // A switch refused is a usage error, as a script must be able to tell.
      pc::exit_program(kExitRefusedSwitch);
  }
}

void no_mouse_notice() {
  clear_text_window();
  goto_cell(5, 12);
  print_formatted("You must use a Microsoft Compatible Mouse \n");
  print_formatted("If your not using a mouse your missing out");
  print_formatted("on a lot of convenience");
  print_formatted("however for those others, ... use cursor keys ");
  print_formatted("press any key to begin.");
  (void)pc::read_stdin_char();
}

void read_display_type() {
  pc::Regs regs;
  pc::int86(0x11, regs);
  video_mode = static_cast<uint16_t>((regs.ax >> 4) & 3);
  write_stdout(video_mode == 3 ? "using mono card display" : "using color card display");
}

[[noreturn]] void not_talking() {
  goto_cell(20, 9);
  print_formatted("MIDI INTERFACE NOT TALKING ");
  goto_cell(20, 14);
  print_formatted("Currently using INT %d ", irq_level);
  goto_cell(20, 15);
  print_formatted("To assign interuppt levels 2,3,5 & 7, type /number");
  goto_cell(20, 16);
  print_formatted("ie... SYXBOX /7 for INT 7");
  goto_cell(20, 17);
  print_formatted("         [ Press Key to EXIT ]");
  (void)read_key();
  midi_set_handler(discard_byte);
  midi_flush();
  midi_reset();
  static const char kAbnormal[] = "Abnormal program termination\r\n";
  pc::write_stderr(kAbnormal, sizeof kAbnormal - 1);
  pc::terminate_program(3);
}

void close_interface() {
  midi_set_handler(discard_byte);  // before the flush, so nothing comes in after it
  midi_flush();
  midi_reset();
  midi_close();
}

}  // namespace

int program_main(int argc, const char* const* argv) {
  irq_level = 2;
  read_switch(argc, argv);
  if (mouse_reset() == 0) no_mouse_notice();
  mouse_x_range(0, 639);
  mouse_y_range(0, 192);
  read_display_type();
  set_text_fg(0);
  set_text_bg(7);
  clear_text_window();
  if (midi_open(kMpuBase, irq_level) == 0) not_talking();
  midi_set_handler(discard_byte);
  midi_set_handler(enqueue_byte);
  midi_uart();
  main_menu();
  return 0;
}

void orderly_exit() {
  mouse_hide();
  // All Notes Off on the unit's channel, as on every other way out: nothing is left sounding.
  midi_put(on_unit_channel(0xB0));
  midi_put(0x7B);
  midi_put(0x00);
  close_interface();
  set_text_window(1, 1, 80, 25);
  set_text_attr(15);
  clear_text_window();
}

void abort_exit() {
  close_interface();
  pc::Regs regs;
  regs.ax = 0x0000;
  pc::int86(0x16, regs);  // the key that brought us here
  pc::exit_program(0);
}

}  // namespace syxbox
