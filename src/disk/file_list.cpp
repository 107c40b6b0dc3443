#include "disk/file_list.h"

#include <cstring>
#include <initializer_list>

#include "machine/pc.h"
#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/mouse.h"

namespace syxbox {

char file_list[kFileListEntries][kShownNameBytes];

namespace {

// Parallel to file_list: the names the files are opened by.
char full_names[kFileListNames][kFullNameBytes];
// The names found past the list's 63.
int unlisted = 0;

const StateReset reset_hook([] {
  std::memset(file_list, 0, sizeof file_list);
  std::memset(full_names, 0, sizeof full_names);
  unlisted = 0;
});

}  // namespace

int build_file_list(const std::vector<std::string>& patterns) {
  int n = 0;
  unlisted = 0;
  pc::FindData found;
  for (const std::string& p : patterns) {
    for (bool more = pc::find_first(p.c_str(), 0, found); more; more = pc::find_next(found)) {
      if (n == kFileListNames) {
        ++unlisted;
        continue;
      }
      static_assert(sizeof found.name == kFullNameBytes);
      std::memcpy(full_names[n], found.name, kFullNameBytes);
      shown_name(full_names[n], file_list[n]);
      ++n;
    }
  }
  std::strcpy(file_list[n], "---EXIT---");
  if (n < kFileListNames) full_names[n][0] = '\0';
  return n + 1;
}

const char* file_list_full_name(int i) {
  if (i < 0 || i >= kFileListNames) return "";
  return full_names[i];
}

void print_file_list(int count) {
  for (int i = 0; i < count && i < kFileListEntries; ++i) {
    const int column = i / 16, row = i % 16;
    goto_cell(3 + 20 * column, row + 3);
    print_formatted(" %s ", file_list[i]);
  }
  if (unlisted > 0) {
    goto_cell(3, 19);  // the window's bottom row, under the four columns
    print_formatted(kUnlistedText, unlisted);
  }
}

int show_file_list(const std::vector<std::string>& patterns, int video_mode_arg) {
  clear_text_window();
  char path[66];
  pc::get_current_directory(path, sizeof path);
  print_formatted(" PATH = %s", path);
  const int count = build_file_list(patterns);
  if (video_mode_arg == 3) set_text_attr(15);
  print_file_list(count);
  mouse_show();
  return count;
}

bool picks_a_file(int result, int count) { return result >= 0 && result < count - 1; }

void current_directory_text(char* text, int size, int room) {
  char path[66];
  pc::get_current_directory(path, sizeof path);
  text_end(path, static_cast<size_t>(room), text, static_cast<size_t>(size));
}

}  // namespace syxbox
