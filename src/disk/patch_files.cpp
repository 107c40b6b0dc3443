#include "disk/patch_files.h"

#include <cstdio>
#include <cstring>

#include "bank/record_check.h"
#include "disk/file_bytes.h"
#include "disk/file_list.h"
#include "disk/save_prompt.h"
#include "exchange/get_patch.h"
#include "exchange/send_patch.h"
#include "exchange/transfer_done.h"
#include "formats/formats.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/picker.h"
#include "ui/question.h"

namespace syxbox {

namespace {

constexpr int kRecords = 2;

// Reads the picked file and takes it into rx_patch only when the formats module finds a
// whole patch in it; otherwise says why not where the cursor is. True when taken.
bool take_patch_file(pc::FileHandle file, formats::Format format) {
  if (too_long_for(file, format)) {
    print_formatted(kNotAPatchText);  // judged by its size: far too long to read
    return false;
  }
  const formats::ByteView bytes = read_file_bytes(file);
  const formats::Contents got = formats::read_as(format, bytes);
  if (!got.has_patch) {
    print_formatted(got.cut_short ? "file is incomplete !!! " : kNotAPatchText);
    return false;
  }
  // A .vce's records go in as they are, each with one more F7h.
  if (format == formats::Format::Vce) formats::take_patch_records(bytes, rx_patch);
  else std::memcpy(rx_patch, got.patch.records, sizeof rx_patch);
  return true;
}

void close_save_window(uint8_t* under) {
  set_text_window(1, 1, 80, 25);
  mouse_hide();
  restore_screen_rect(2, 2, 58, 15, under);
  set_text_fg(15);
  set_text_bg(1);
  mouse_show();
}

}  // namespace

bool write_patch_records(pc::FileHandle file, const uint8_t (*records)[280]) {
  formats::Bytes out;
  formats::put_patch_records(out, records);
  return write_file_bytes(file, out);
}

bool read_patch_records(pc::FileHandle file, uint8_t (*records)[280]) {
  uint8_t scratch[kRecords][kRxRecordBytes];
  std::memcpy(scratch, records, sizeof scratch);
  if (formats::take_patch_records(read_file_bytes(file), scratch) < kRecords) return false;
  std::memcpy(records, scratch, sizeof scratch);
  return true;
}

bool save_patch_file(char* saved_as) {
  mouse_hide();
  uint8_t under[(58 - 2 + 1) * (15 - 2 + 1) * 2];  // 1,596 bytes
  save_screen_rect(2, 2, 58, 15, under);
  set_text_bg(1);
  set_text_fg(15);
  mouse_show();
  open_frame(12, 10, 58, 15, 2);
  const bool saved = prompt_and_save(
      "Name of patch to save ? ", ".vce",
      [](pc::FileHandle file, const void* data) {
        return write_patch_records(file, static_cast<const uint8_t(*)[kRxRecordBytes]>(data));
      },
      rx_patch, saved_as);
  close_save_window(under);
  return saved;
}

int load_patch_file(int video_mode_arg) {
  int result = patch_ready;
  const int count = show_file_list(formats::file_patterns(formats::Holding::Patch), video_mode_arg);
  // The bar starts on the first file, then stays on the file last picked.
  for (bool keep = false;; keep = true) {
    const int pick = pick_item({.items = count,
                                .top = 4,
                                .left = 4,
                                .last_row = 15,
                                .bar_width = 14,
                                .video_mode = video_mode_arg,
                                .keep_position = keep,
                                .colours = kBlueList});
    if (!picks_a_file(pick, count)) break;
    // An edit kept nowhere else is replaced only when the user says so; Esc keeps it and
    // the list waits again.
    if (patch_edited) {
      goto_cell(30, 2);
      if (!ask_replace_unsaved("patch")) continue;
    }
    char name[kBankFileNameBytes];
    std::memcpy(name, file_list[pick], kShownNameBytes);
    // The last pick's failure text goes with it.
    goto_cell(30, 1);
    print_formatted("%*s", kStatusRowCells, "");
    goto_cell(30, 1);
    print_formatted("Patch : %s     ", name);
    empty_keyboard();
    const pc::FileHandle file = pc::file_open_read(file_list_full_name(pick));
    bool taken = false;
    if (file == pc::kNoFile) {
      print_formatted("unable to open file !!! ");
    } else {
      taken = take_patch_file(file, formats::format_of(file_list_full_name(pick)));
      pc::file_close(file);
    }
    // Only a patch read whole and checked goes out: a refused file leaves the
    // synthesizer's temporary area as it was.
    if (!taken) continue;
    result = 1;
    patch_unsaved = patch_edited = 0;  // the patch got or edited is no longer the one held
    rx_to_rows();
    rows_to_tx();
    send_patch();
    char done[80];
    std::snprintf(done, sizeof done, "Patch loaded from %s", name);
    say_done(done, past_range_in_rows());
  }
  mouse_set_position(240, 80);
  mouse_hide();
  clear_text_window();
  return result;
}

}  // namespace syxbox
