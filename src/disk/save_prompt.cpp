#include "disk/save_prompt.h"

#include <cstring>

#include "disk/file_names.h"
#include "ui/console.h"
#include "ui/mouse.h"
#include "ui/question.h"

namespace syxbox {

namespace {

constexpr int kTypedNameBytes = 10;  // 9 characters; with the extension the 14-byte name
constexpr int kNameBytes = 14;

void clear_prompt_row() {
  goto_cell(2, 2);
  print_formatted("%43s", "");
}

// Asked once on the prompt row before an existing file is replaced: Enter replaces it,
// Esc keeps it; other keys are not an answer.
bool replace_confirmed(const char* name) {
  clear_prompt_row();
  goto_cell(4, 2);
  if (!ask_yes_no("Replace %s", name)) return false;
  clear_prompt_row();
  return true;
}

bool save_as(const char* name, RecordWriter write, const void* data) {
  goto_cell(4, 2);
  print_formatted("Now Saving %s ", name);
  const pc::FileHandle file = pc::file_open_write(name);
  if (file == pc::kNoFile) {
    print_formatted("unable to open file !!! ");
    notice_pause(kRefusalShownMs);
    return false;
  }
  const bool written = write(file, data);
  if (pc::file_close(file) && written) return true;
  print_formatted("unable to write file !!! ");
  notice_pause(kRefusalShownMs);
  return false;
}

}  // namespace

bool prompt_and_save(const char* prompt, const char* extension, RecordWriter write, const void* data, char* saved_as) {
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
  bool saved = false;
  if (!name_stays_here(name)) {
    goto_cell(4, 2);
    print_formatted("invalid file name !!! ");
    notice_pause(kRefusalShownMs);
  } else {
    std::strcat(name, extension);
    empty_keyboard();
    // DOS names ignore case: "UPPER" saves over "UPPER.D50", by the name it has.
    pc::FindData found;
    const bool exists = pc::find_first(name, 0, found) && std::strlen(found.name) < sizeof name;
    if (exists) std::strcpy(name, found.name);
    if (!exists || replace_confirmed(name)) saved = save_as(name, write, data);
    if (saved && saved_as) std::strcpy(saved_as, name);
    if (saved) pause_ms(400);  // "Now Saving" read; the foot row says how it ended
  }
  goto_cell(2, 2);
  print_formatted("%37s", "");
  goto_cell(4, 2);
  print_formatted("%37s", "");
  return saved;
}

}  // namespace syxbox
