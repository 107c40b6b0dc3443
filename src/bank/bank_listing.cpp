#include "bank/bank_listing.h"

#include <cstring>

#include "bank/bank_image.h"
#include "bank/record_check.h"
#include "state/menu_actions.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"
#include "ui/question.h"

namespace syxbox {

namespace {

constexpr const char* kNoBankRefusal = "you must laod bank first!";
void (*patch_sender)() = nullptr;
void (*patch_viewer)(const uint8_t* bank, int n) = nullptr;

void print_name(const char* name) {
  for (int k = 0; k < kNameChars; ++k) print_formatted("%c", name[k]);
}

}  // namespace

void rows_to_rx() {
  int k = 0;
  for (int part = 0; part < 2; ++part) {
    uint8_t* r = rx_patch[part];
    const int n = part == 0 ? kPart1DataBytes : kPart2DataBytes;
    std::memset(r, 0, kRxRecordBytes);
    part_address(part, r);
    for (int i = 0; i < n; ++i, ++k) r[3 + i] = patch_rows[k / 64][k % 64];
    r[3 + n] = d50::checksum(r, 3 + n);
    r[3 + n + 1] = d50::kSysexEnd;
  }
}

void show_bank_listing(const char names[][kNameEntryBytes], const char* file_name) {
  for (int i = 0; i < kNameCount; ++i) {
    goto_cell(2 + 20 * (i / 16), 3 + i % 16);
    print_name(names[i]);
  }
  goto_cell(15, 20);
  set_text_fg(2);
  print_formatted("Patch : %s", file_name);
  set_text_fg(15);
}

void show_listing_refusal(const char* text) {
  set_text_bg(7);
  set_text_fg(132);
  goto_cell(25, 21);
  print_formatted("%s", text);
  set_text_bg(1);
  set_text_fg(15);
}

void pick_from_listing(const std::function<void(int name)>& take) {
  mouse_show();
  for (;;) {
    const int result = pick_item({.items = 64,
                                  .top = 2,
                                  .left = 1,
                                  .last_row = 15,
                                  .bar_width = 18,
                                  .video_mode = video_mode,
                                  .colours = kBlueList});
    if (result == kPickLeave) {
      mouse_set_position(208, 94);
      return;
    }
    if (result >= 0 && result < kNameCount) take(result);
  }
}

void set_patch_sender(void (*send)()) { patch_sender = send; }

void set_patch_viewer(void (*view)(const uint8_t* bank, int n)) { patch_viewer = view; }

void send_and_hold_patch() {
  if (patch_sender) patch_sender();
  // What the synthesizer now holds in its temporary area is the patch held here too.
  rows_to_rx();
  patch_ready = 1;
  patch_unsaved = patch_edited = 0;  // a patch of the bank held, which answers for itself
}

void pick_patch_loop(const uint8_t* bank) {
  // F2: the patch under the bar, seen and not sent.
  const PickKey view(kScanF2, [bank](int item) {
    if (!bank_ready) show_listing_refusal(kNoBankRefusal);
    else if (item >= 0 && item < kNameCount && patch_viewer) patch_viewer(bank, item);
  });
  pick_from_listing([bank](int result) {
    if (!bank_ready) {
      show_listing_refusal(kNoBankRefusal);
      return;
    }
    // The pick takes the place of the patch held: an edit kept nowhere else only when the
    // user says so.
    if (patch_edited) {
      goto_cell(25, 21);
      if (!ask_replace_unsaved("patch")) return;
    }
    extract_patch(bank, result);
    send_and_hold_patch();
    goto_cell(40, 20);
    set_text_fg(2);
    print_formatted("Choice : ");
    print_name(name_table[result]);
    set_text_fg(15);
  });
}

void run_bank_listing(void (*pick_loop)()) {
  empty_keyboard();  // a pick sends to the synthesizer: only a key pressed at the listing makes one
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  set_text_window(1, 2, 80, 21);
  clear_text_window();
  set_text_window(1, 1, 80, 25);
  show_bank_listing(name_table, bank_file_name);
  pick_loop();
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  mouse_show();
  keep_position = 0;
}

void show_listing_notice(std::initializer_list<const char*> lines, int col, unsigned shown_ms) {
  mouse_hide();
  save_screen_rect(13, 11, 27, 21, popup_save);
  set_text_bg(6);
  set_text_fg(15);
  mouse_show();
  open_frame(13, 11, 27, 21, 1);
  int row = 2;
  for (const char* line : lines) {
    goto_cell(col, row++);
    print_formatted("%s", line);
  }
  notice_pause(shown_ms);
  mouse_hide();
  restore_screen_rect(13, 11, 27, 21, popup_save);
  set_text_bg(1);
  set_text_fg(15);
  mouse_show();
  set_text_window(1, 1, 80, 25);
}

void menu_pick_patch() {
  if (bank_ready) {
    run_bank_listing([] { pick_patch_loop(bank_image); });
    return;
  }
  show_listing_notice({"You must go", "To DISKFILES", "And load bank", "To PC memory", "First"}, 1, 2000);
}

}  // namespace syxbox
