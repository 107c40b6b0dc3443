#include "shelf/library_screen.h"

#include <cstdio>
#include <cstring>

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "machine/pc.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/help.h"
#include "ui/mouse.h"
#include "ui/picker.h"
#include "ui/question.h"
#include "view/patch_view.h"

namespace syxbox {
namespace {

constexpr int kScanF3 = 61, kScanF4 = 62, kScanF5 = 63, kScanF6 = 64, kScanPgUp = 73, kScanPgDn = 81;
constexpr int kFindAgain = 200, kNextPage = 201, kPageBefore = 202;  // the list ends to be found anew
// Inside the frame (rows 2-21; its bottom border is row 22, the labels under it on row 23).
constexpr int kFindRow = 2, kCountRow = 19, kChoiceRow = 20, kSayRow = 21, kKeysCol = 63;
constexpr int kPatternChars = 18, kTagChars = 24;

pc::LibraryHit hits[kShelfHits];
int hit_count = 0;
long long more_hits = 0;
long long first_hit = 0;  // how many found come before the page shown
char pattern[kPatternChars + 1] = "";
char tag[kTagChars + 1] = "";

const StateReset reset_hook([] {
  hit_count = 0;
  more_hits = first_hit = 0;
  pattern[0] = tag[0] = '\0';
});

// A line inside the frame, from column 2, the rest of it blank.
void line_at(int row, const char* text) {
  goto_cell(2, row);
  print_formatted("%-77.77s", text);
}

void say(const char* text) { line_at(kSayRow, text); }

void draw_find_line() {
  goto_cell(2, kFindRow);
  print_formatted("Name : %-18s   Tag : %-24s", pattern, tag);
}

void draw_hit(int i) {
  goto_cell(2 + 20 * (i / kShelfRows), 3 + i % kShelfRows);
  print_formatted("%-18.18s%c", hits[i].name, hits[i].favourite ? '*' : ' ');
}

void draw_screen() {
  set_text_window(1, 1, 80, 25);
  set_text_bg(1);
  set_text_fg(15);
  if (video_mode == 3) set_text_attr(15);
  clear_text_window();
  draw_frame(1, 1, 80, 23, 1);
  goto_cell(35, 1);
  print_formatted(" LIBRARY ");
  constexpr const char* kKeys[] = {"Enter  hear it", "F2     see it",    "F3     find",    "F4     into bank",
                                   "F5     tag",     "F6     favourite", "PgDn   next 48", "PgUp   48 before"};
  for (int k = 0; k < 8; ++k) {
    goto_cell(kKeysCol, 4 + k);
    print_formatted("%s", kKeys[k]);
  }
  goto_cell(9, 23);
  print_formatted(" [F1 HELP]");
  goto_cell(kViewLabelCol + 1, kViewLabelRow + 1);
  print_formatted(" [F2 VIEW] [F3 FIND] [F4 SLOT] [F5 TAG] [F6 FAV]");
  goto_cell(69, 23);
  print_formatted(" [ESC EXIT]");
  draw_find_line();
}

void draw_hits() {
  for (int i = 0; i < kShelfHits; ++i) {
    goto_cell(2 + 20 * (i / kShelfRows), 3 + i % kShelfRows);
    print_formatted("%19s", "");
  }
  for (int i = 0; i < hit_count; ++i) draw_hit(i);
  char count[80];
  const long long total = first_hit + hit_count + more_hits;
  if (first_hit == 0 && more_hits == 0)
    std::snprintf(count, sizeof count, "%d %s", hit_count, hit_count == 1 ? "patch" : "patches");
  else if (hit_count == 0) std::snprintf(count, sizeof count, "none past the %lld found", total);
  else std::snprintf(count, sizeof count, "%lld-%lld of %lld", first_hit + 1, first_hit + hit_count, total);
  line_at(kCountRow, count);
}

// A line typed after a prompt on the saying row.
void ask_line(const char* prompt, char* buffer, int size) {
  say("");
  goto_cell(2, kSayRow);
  print_formatted("%s", prompt);
  cursor_show();
  read_input_line(buffer, size);
  cursor_hide();
  say("");
}

void show_page();

void find() {
  mouse_hide();
  line_at(kFindRow, "");
  goto_cell(2, kFindRow);
  print_formatted("Name : ");
  cursor_show();
  read_input_line(pattern, sizeof pattern);
  goto_cell(30, kFindRow);
  print_formatted("Tag : ");
  read_input_line(tag, sizeof tag);
  cursor_hide();
  draw_find_line();
  first_hit = 0;
  show_page();
}

// The page of hits from first_hit on.
void show_page() {
  mouse_hide();
  line_at(kChoiceRow, "");
  say("");
  const pc::LibraryAnswer a = pc::library_find(pattern, tag, first_hit, hits, kShelfHits, hit_count, more_hits);
  draw_hits();
  if (a != pc::LibraryAnswer::Done) line_at(kCountRow, pc::library_message());
  mouse_show();
}

// The bytes of hit i, or a word of why not.
bool read_patch(int i, uint8_t* bytes) {
  if (pc::library_patch(hits[i].id, bytes) == pc::LibraryAnswer::Done) return true;
  say(pc::library_message());
  return false;
}

void show_choice(int i) {
  char text[80];
  std::snprintf(text, sizeof text, "Choice : %s%s%s", hits[i].name, hits[i].tags[0] ? "  tags : " : "", hits[i].tags);
  set_text_fg(2);
  line_at(kChoiceRow, text);
  set_text_fg(15);
}

void audition(int i) {
  // The hit takes the place of the patch held: an edit kept nowhere else only when the user
  // says so.
  if (patch_edited) {
    goto_cell(2, kSayRow);
    if (!ask_replace_unsaved("patch")) return;
  }
  uint8_t bytes[pc::kLibraryPatchBytes];
  if (!read_patch(i, bytes)) return;
  for (int k = 0; k < pc::kLibraryPatchBytes; ++k) patch_rows[k / 64][k % 64] = bytes[k];
  send_and_hold_patch();
  draw_find_line();  // the send says what it does where the find line is
  show_choice(i);
}

void view(int i) {
  uint8_t bytes[pc::kLibraryPatchBytes];
  if (read_patch(i, bytes)) show_patch_view(bytes, video_mode);
}

void into_bank(int i) {
  if (!bank_ready) return say(kNoBankHeld);
  char typed[4] = {};
  ask_line("Into the bank at (1-64) ? ", typed, sizeof typed);
  int n = 0;
  for (const char* c = typed; *c; ++c) n = *c >= '0' && *c <= '9' ? n * 10 + (*c - '0') : 0;
  if (n < 1 || n > kPatchCount) return say("");
  char there[kNameEntryBytes];
  std::memcpy(there, name_table[n - 1], kNameChars);
  there[kNameChars] = '\0';
  for (int c = kNameChars - 1; c >= 0 && there[c] == ' '; --c) there[c] = '\0';
  goto_cell(2, kSayRow);
  if (!ask_yes_no("Bank %d, %s, replaced by %s", n, there, hits[i].name)) return say("");
  uint8_t bytes[pc::kLibraryPatchBytes];
  if (!read_patch(i, bytes)) return;
  put_into_bank(bytes, n - 1);
  char done[40];
  std::snprintf(done, sizeof done, "Put into the bank at %d", n);
  say(done);
}

// After a change, the hit as the library now has it.
void refresh(int i) {
  pc::LibraryHit fresh[kShelfHits];
  int count = 0;
  long long more = 0;
  if (pc::library_find(hits[i].name, "", 0, fresh, kShelfHits, count, more) != pc::LibraryAnswer::Done) return;
  for (int k = 0; k < count; ++k)
    if (fresh[k].id == hits[i].id) hits[i] = fresh[k];
}

void change(int i, pc::LibraryChange what, const char* name, const char* done) {
  if (pc::library_change(hits[i].id, what, name) != pc::LibraryAnswer::Done) return say(pc::library_message());
  if (what == pc::LibraryChange::Favourite || what == pc::LibraryChange::Unfavourite)
    hits[i].favourite = what == pc::LibraryChange::Favourite;
  refresh(i);
  draw_hit(i);
  show_choice(i);
  say(done);
}

void tag_hit(int i) {
  char typed[kTagChars + 2] = {};
  ask_line("Tag (-TAG takes it off) : ", typed, sizeof typed);
  if (typed[0] == '\0' || (typed[0] == '-' && typed[1] == '\0')) return;
  const bool off = typed[0] == '-';
  change(i, off ? pc::LibraryChange::Untag : pc::LibraryChange::Tag, typed + (off ? 1 : 0),
         off ? "Tag taken off" : "Tagged");
}

void favourite(int i) {
  if (hits[i].favourite) change(i, pc::LibraryChange::Unfavourite, "", "No longer a favourite");
  else change(i, pc::LibraryChange::Favourite, "", "A favourite");
}

void on_key(int scan, int i) {
  if (scan == kScanF3) return pick_end(kFindAgain);
  if (scan == kScanPgDn && more_hits > 0) return pick_end(kNextPage);
  if (scan == kScanPgUp && first_hit > 0) return pick_end(kPageBefore);
  if (i < 0 || i >= hit_count) return;
  mouse_hide();
  switch (scan) {
    case kScanF2: view(i); break;
    case kScanF4: into_bank(i); break;
    case kScanF5: tag_hit(i); break;
    case kScanF6: favourite(i); break;
    default: break;
  }
  mouse_show();
}

// With no hit there is no list: F3 finds again, Esc (or a click on its label) leaves.
int wait_without_hits() {
  for (;;) {
    if (!key_waiting()) {
      int buttons = 0, x = 0, y = 0;
      mouse_status(buttons, x, y);
      const int col = x / 8;
      if (mouse_buttons() == 1 && y / 8 == kExitLabelRow && col >= kExitLabelFrom && col <= kExitLabelTo)
        return kPickLeave;
      continue;
    }
    const int key = read_key();
    if (key == 27) return kPickLeave;
    const int scan = key == 0 ? read_key() : 0;
    if (scan == kScanF3) return kFindAgain;
    if (scan == kScanPgUp && first_hit > 0) return kPageBefore;
  }
}

}  // namespace

void menu_library() {
  empty_keyboard();  // Enter sends to the synthesizer: only a key pressed here makes it
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  draw_screen();
  find();
  bool first = true;
  for (;;) {
    int result = kPickLeave;
    if (hit_count == 0) {
      result = wait_without_hits();
    } else {
      const PickKey keys({kScanF2, kScanF3, kScanF4, kScanF5, kScanF6, kScanPgDn, kScanPgUp}, on_key);
      result = pick_item({.items = hit_count,
                          .top = 2,
                          .left = 1,
                          .last_row = kShelfRows - 1,
                          .bar_width = 18,
                          .video_mode = video_mode,
                          .keep_position = !first,
                          .colours = kBlueList,
                          .help_page = kLibraryHelpPage});
    }
    first = false;
    if (result == kPickLeave) break;
    if (result == kFindAgain) {
      first = true;
      find();
    } else if (result == kNextPage || result == kPageBefore) {
      first = true;
      first_hit += result == kNextPage ? kShelfHits : -kShelfHits;
      if (first_hit < 0) first_hit = 0;
      show_page();
    } else if (result >= 0 && result < hit_count) {
      audition(result);
    }
  }
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  mouse_show();
  keep_position = 0;
}

}  // namespace syxbox
