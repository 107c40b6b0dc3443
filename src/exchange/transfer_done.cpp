#include "exchange/transfer_done.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bank/bank_image.h"
#include "formats/formats.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"
#include "ui/question.h"

namespace syxbox {

void say_done(const char* done, int past_range) {
  std::string text = done;
  if (past_range == 1) text += "; 1 value past its range: see syxbox info";
  else if (past_range > 1) text += "; " + std::to_string(past_range) + " values past their range: see syxbox info";
  text.resize(std::min<size_t>(text.size(), 79));  // the foot row
  say_on_foot_row(text.c_str());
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
  say_done((std::string(lead) + name).c_str(), tell_past_range ? past_range_in_rows() : 0);
}

}  // namespace syxbox
