#include "disk/bank_files.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "bank/record_check.h"
#include "disk/file_bytes.h"
#include "disk/file_list.h"
#include "disk/save_prompt.h"
#include "exchange/transfer_done.h"
#include "formats/formats.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"
#include "ui/question.h"

namespace syxbox {

namespace {

// A file is read here first, and taken only whole.
uint8_t scratch[kBankImageBytes];

const StateReset reset_hook([] { std::memset(scratch, 0, sizeof scratch); });

// Row 1 of the loader's window, from column 30: the name of the bank held.
void show_present_bank(const char* name) {
  goto_cell(30, 1);
  print_formatted("%*s", kStatusRowCells, "");
  goto_cell(30, 1);
  print_formatted("PRESENT BANK NAME : %s     ", name);
}

// The bank listing covers the failure text at once; give the user time to read it.
void show_failure(const char* text) {
  print_formatted("%s", text);
  notice_pause(kRefusalShownMs);
}

// Reads the picked file and takes it into `bank` only when the formats module finds a
// whole bank in it (the same judgement as on the command line and in the library);
// otherwise says why not where the cursor is. True when taken.
bool take_bank_file(pc::FileHandle file, uint8_t* bank, const char* shown, formats::Format format) {
  goto_cell(30, 2);
  if (too_long_for(file, format)) {
    print_formatted("%s ", shown);
    show_failure(kNotABankText);  // judged by its size: far too long to read
    return false;
  }
  print_formatted("Now Loading %s ", shown);
  const formats::ByteView bytes = read_file_bytes(file);
  const formats::Contents got = formats::read_as(format, bytes);
  if (!got.has_bank) {
    show_failure(got.cut_short ? "file is incomplete !!! " : kNotABankText);
    return false;
  }
  // A .d50's records go into the slots as they are, each slot keeping what it held past
  // its record.
  if (format == formats::Format::D50) formats::take_bank_records(bytes, bank);
  else std::memcpy(bank, got.bank.bytes.data(), kBankImageBytes);
  return true;
}

}  // namespace

bool write_bank_records(pc::FileHandle file, const uint8_t* bank) {
  formats::Bytes out;
  formats::put_bank_records(out, bank);
  return write_file_bytes(file, out);
}

bool read_bank_records(pc::FileHandle file, uint8_t* bank) {
  std::memcpy(scratch, bank, sizeof scratch);
  if (formats::take_bank_records(read_file_bytes(file), scratch) < kSlotCount) return false;
  std::memcpy(bank, scratch, sizeof scratch);
  return true;
}

bool save_bank_file(const uint8_t* bank, char* saved_as) {
  open_frame(12, 10, 58, 15, 2);
  const bool saved = prompt_and_save(
      "Name of Bank to save? ", ".d50",
      [](pc::FileHandle file, const void* data) { return write_bank_records(file, static_cast<const uint8_t*>(data)); },
      bank, saved_as);
  set_text_window(1, 1, 80, 25);
  return saved;
}

int load_bank_file(uint8_t* bank, char* file_name, int video_mode_arg) {
  const int count = show_file_list(formats::file_patterns(formats::Holding::Bank), video_mode_arg);
  // The bar starts on the first file, not where the disk menu's bar was.
  const int result = pick_item({.items = count,
                                .top = 4,
                                .left = 4,
                                .last_row = 15,
                                .bar_width = 14,
                                .video_mode = video_mode_arg,
                                .colours = kBlueList});
  if (!picks_a_file(result, count)) return 0;
  // The only copy of a bank is replaced only when the user says so; Esc keeps it, as a
  // cancel does.
  if (bank_only_here()) {
    goto_cell(30, 2);
    if (!ask_replace_unsaved("bank")) return 0;
  }
  char picked[kShownNameBytes];
  std::memcpy(picked, file_list[result], kShownNameBytes);
  show_present_bank(file_name);  // the bank held, until a file is taken in its place
  empty_keyboard();
  int taken = 0;
  const pc::FileHandle file = pc::file_open_read(file_list_full_name(result));
  if (file == pc::kNoFile) {
    goto_cell(30, 2);
    print_formatted("%s ", picked);
    show_failure("unable to open file !!! ");
  } else {
    taken = take_bank_file(file, bank, picked, formats::format_of(file_list_full_name(result))) ? 1 : 0;
    pc::file_close(file);
  }
  // The flags and the name shown with the listing stay those of the bank held, unless a
  // file was taken.
  if (taken) {
    std::memcpy(file_name, picked, kShownNameBytes);
    bank_ready = 1;
    show_present_bank(file_name);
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
  if (taken) {
    char done[80];
    std::snprintf(done, sizeof done, "Bank loaded from %s", file_name);
    say_done(done, past_range_in_bank(bank));
  }
  pick_patch_loop(bank);
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, listing_save);
  mouse_show();
  mouse_set_position(240, 80);
  mouse_hide();
  clear_text_window();
  return taken;
}

}  // namespace syxbox
