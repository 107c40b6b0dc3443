#include "exchange/transfer_done.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_image.h"
#include "formats/formats.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/question.h"

namespace syxbox {

void say_done(const char* done, int past_range) {
  char text[80];
  if (past_range <= 0) std::snprintf(text, sizeof text, "%s", done);
  else if (past_range == 1) std::snprintf(text, sizeof text, "%s; 1 value past its range: see syxbox info", done);
  else std::snprintf(text, sizeof text, "%s; %d values past their range: see syxbox info", done, past_range);
  say_on_foot_row(text);
}

int past_range_in_rows() {
  formats::PatchData patch{};
  std::memcpy(patch.data(), patch_rows, patch.size());
  return formats::count_past_range(patch);
}

int past_range_in_bank(const uint8_t* bank) { return formats::count_past_range_in_bank(bank); }

bool transfer_may_replace(const char* what) {
  mouse_hide();
  set_text_bg(11);
  set_text_fg(15);
  open_frame(16, 4, 63, 16, 1);
  mouse_show();
  goto_cell(2, 2);
  return ask_replace_unsaved(what);
}

void say_patch_done(const char* lead, bool tell_past_range) {
  char name[kNameChars + 1];
  int n = 0;
  for (int c = 0; c < kNameChars; ++c) {
    const int k = kNameOffset + c;
    name[c] = decode_name_char(patch_rows[k / 64][k % 64]);
    if (name[c] != ' ') n = c + 1;
  }
  name[n] = '\0';
  char text[80];
  std::snprintf(text, sizeof text, "%s%s", lead, name);
  say_done(text, tell_past_range ? past_range_in_rows() : 0);
}

}  // namespace syxbox
