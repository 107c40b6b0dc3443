#include "exchange/transfer_done.h"

#include <cstdio>

#include "bank/bank_image.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace syxbox {

void say_patch_done(const char* lead) {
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
  say_on_foot_row(text);
}

}  // namespace syxbox
