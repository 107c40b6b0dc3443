#include "disk/save_prompt.h"

#include <cstring>

#include "disk/file_names.h"
#include "ui/console.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {

constexpr int kTypedNameBytes = 10;  // 9 characters; with the extension the 14-byte name
constexpr int kNameBytes = 14;
constexpr int kKeyEnter = 13, kKeyEsc = 27;

void clear_prompt_row() {
  goto_cell(2, 2);
  print_formatted("%43s", "");
}

// Asked once on the prompt row before an existing file is replaced: Enter replaces it,
// Esc keeps it; other keys are not an answer.
bool replace_confirmed(const char* name) {
  clear_prompt_row();
  goto_cell(4, 2);
  print_formatted("Replace %s ? Enter=Yes Esc=No ", name);
  for (;;) {
    const int key = read_key();
    if (key == 0) read_key();  // an extended key's scan code
    if (key == kKeyEnter) break;
    if (key == kKeyEsc) return false;
  }
  clear_prompt_row();
  return true;
}

void save_as(const char* name, RecordWriter write, const void* data) {
  goto_cell(4, 2);
  print_formatted("Now Saving %s ", name);
  const pc::FileHandle file = pc::file_open_write(name);
  if (file == pc::kNoFile) {
    print_formatted("unable to open file !!! ");
  } else {
    const bool written = write(file, data);
    if (!pc::file_close(file) || !written) print_formatted("unable to write file !!! ");
  }
}

}  // namespace

bool prompt_and_save(const char* prompt, const char* extension, RecordWriter write, const void* data) {
  cursor_show();
  cursor_shape(2, 5);
  goto_cell(5, 2);
  print_formatted("%s", prompt);
  goto_cell(30, 2);
  print_formatted("%12s", "");
  goto_cell(30, 2);
  set_text_fg(15);
  char name[kNameBytes];
  read_input_line(name, kTypedNameBytes);
  cursor_hide();
  if (name[0] == '\0') return false;
  if (!name_stays_here(name)) {
    goto_cell(4, 2);
    print_formatted("invalid file name !!! ");
  } else {
    std::strcat(name, extension);
    empty_keyboard();
    // DOS names ignore case: "UPPER" saves over "UPPER.D50", by the name it has.
    pc::FindData found;
    const bool exists = pc::find_first(name, 0, found) && std::strlen(found.name) < sizeof name;
    if (exists) std::strcpy(name, found.name);
    if (!exists || replace_confirmed(name)) save_as(name, write, data);
  }
  pause_ms(400);
  goto_cell(2, 2);
  print_formatted("%37s", "");
  goto_cell(4, 2);
  print_formatted("%37s", "");
  return true;
}

}  // namespace syxbox
