#include "ui/question.h"

#include <cstdarg>
#include <cstdio>

#include "ui/console.h"

namespace syxbox {

namespace {
constexpr int kKeyEnter = 13, kKeyEsc = 27;
}  // namespace

bool ask_yes_no(const char* format, ...) {
  char question[81];
  va_list args;
  va_start(args, format);
  std::vsnprintf(question, sizeof question, format, args);
  va_end(args);
  print_formatted("%s ? Enter=Yes Esc=No ", question);
  for (;;) {
    const int key = read_key();
    if (key == 0) read_key();  // an extended key's scan code
    if (key == kKeyEnter) return true;
    if (key == kKeyEsc) return false;
  }
}

bool ask_replace_unsaved(const char* what) {
  const int x = cursor_x(), y = cursor_y();  // where it fits on one row
  const bool replace = ask_yes_no("Unsaved %s. Replace", what);
  const int asked = cursor_x() - x;
  goto_cell(x, y);
  print_formatted("%*s", asked, "");
  goto_cell(x, y);
  return replace;
}

}  // namespace syxbox
