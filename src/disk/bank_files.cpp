#include "disk/bank_files.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "disk/file_list.h"
#include "disk/save_prompt.h"
#include "shell/program_state.h"
#include "shell/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"

namespace syxbox {

namespace {

uint8_t scratch[kBankImageBytes];
// The bank listing covers the failure text at once; give the user time to read it.
constexpr unsigned kFailureShownMs = 1000;    // a file is read here first, and taken only whole

const StateReset reset_hook([] { std::memset(scratch, 0, sizeof scratch); });

}  // namespace

bool write_bank_records(pc::FileHandle file, const uint8_t* bank) {
  bool ok = true;
  for (int j = 0; j < kSlotCount; ++j) {
    const uint8_t* slot = bank + j * kSlotBytes;
    for (int k = 0; k < kSlotBytes && slot[k] != kRecordEnd; ++k) ok = pc::file_write_byte(file, slot[k]) && ok;
    ok = pc::file_write_byte(file, kRecordEnd) && ok;
  }
  // Records 136 and 137 carry nothing: readers skip them.
  ok = pc::file_write_byte(file, kRecordEnd) && ok;
  ok = pc::file_write_byte(file, kRecordEnd) && ok;
  return ok;
}

bool read_bank_records(pc::FileHandle file, uint8_t* bank) {
  std::memcpy(scratch, bank, sizeof scratch);
  for (int j = 0; j < kBankRecords; ++j) {
    int k = 0;
    for (;;) {
      const int c = pc::file_read_byte(file);
      if (c < 0) return j >= kSlotCount;  // records 136 and 137 may be missing
      if (c == kRecordEnd) break;
      if (j < kSlotCount && k < kSlotBytes) scratch[j * kSlotBytes + k] = static_cast<uint8_t>(c);
      ++k;
    }
    if (j < kSlotCount && k < kSlotBytes) scratch[j * kSlotBytes + k] = kRecordEnd;
    if (j == kSlotCount - 1) std::memcpy(bank, scratch, sizeof scratch);
  }
  return true;
}

void save_bank_file(const uint8_t* bank) {
  open_frame(12, 10, 58, 15, 2);
  prompt_and_save("Name of Bank to save? ", ".d50",
                  [](pc::FileHandle file, const void* data) {
                    return write_bank_records(file, static_cast<const uint8_t*>(data));
                  },
                  bank);
  set_text_window(1, 1, 80, 25);
}

int load_bank_file(uint8_t* bank, char* file_name, int video_mode_arg) {
  clear_text_window();
  char path[66];
  pc::get_current_directory(path, sizeof path);
  print_formatted(" PATH = %s", path);
  const int count = build_file_list("*.d50");
  if (video_mode_arg == 3) set_text_attr(15);
  print_file_list(count);
  mouse_show();
  const int result = pick_item(count, 4, 4, 15, 14, video_mode_arg, 1, 0x1F, 0x71, 0);
  if (!picks_a_file(result, count)) {
    bank_ready = 0;
    return 0;
  }
  std::memcpy(file_name, file_list[result], kShownNameBytes);
  goto_cell(30, 1);
  print_formatted("PRESENT BANK NAME : %s     ", file_name);
  empty_keyboard();
  const pc::FileHandle file = pc::file_open_read(file_list_full_name(result));
  if (file == pc::kNoFile) {
    print_formatted("unable to open file !!! ");
    pause_ms(kFailureShownMs);
    bank_ready = 0;
  } else {
    goto_cell(30, 2);
    print_formatted("Now Loading %s ", file_name);
    const bool whole = read_bank_records(file, bank);
    pc::file_close(file);
    if (whole) {
      bank_ready = 1;
    } else {
      print_formatted("file is incomplete !!! ");
      pause_ms(kFailureShownMs);
      bank_ready = 0;
    }
  }
  goto_cell(30, 2);
  print_formatted("%30s", "");
  build_name_table(bank, name_table);
  mouse_hide();
  static uint8_t listing_save[kScreenSaveBytes];
  save_screen_rect(1, 1, 80, 25, listing_save);
  set_text_window(1, 2, 80, 21);
  clear_text_window();
  set_text_window(1, 1, 80, 25);
  show_bank_listing(name_table, file_name);
  pick_patch_loop(bank);
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, listing_save);
  mouse_show();
  mouse_set_position(240, 80);
  mouse_hide();
  clear_text_window();
  return bank_ready;
}

}  // namespace syxbox
