// The list picker: a highlight bar over items the caller has drawn, moved by the arrow
// keys and the left button, with the exit and help spots, F1 and notes on the right button.
#include "ui/picker.h"

#include <utility>

#include "state/state_reset.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/help.h"
#include "ui/mouse.h"

namespace syxbox {

int8_t picker_row = 0;
int8_t picker_col_offset = 0;

namespace {

NotePlayer note_player;

void note_on(int key, int velocity) {
  if (note_player.on) note_player.on(key, velocity);
}
void note_off(int key) {
  if (note_player.off) note_player.off(key);
}

std::vector<int> served_scans;
std::function<void(int scan, int item)> served_action;
int end_result = -1;

bool served(int scan) {
  for (const int s : served_scans)
    if (s == scan) return served_action != nullptr;
  return false;
}

// The served key's action; the result it asked the list to end with, or -1.
int serve(int scan, int item) {
  end_result = -1;
  served_action(scan, item);
  return std::exchange(end_result, -1);
}

}  // namespace

void set_note_player(NotePlayer player) { note_player = player; }

void PointerNote::follow(int buttons, int x, int y) {
  if (buttons == 2 && !sounding) {
    key = x / 8 + 21;
    note_on(key, (250 - y) / 2);
    sounding = true;
  }
  if (buttons == 0) stop();
}

void PointerNote::stop() {
  if (sounding) note_off(key);
  sounding = false;
}

namespace {

const StateReset reset_hook([] {
  picker_row = 0;
  picker_col_offset = 0;
  served_scans.clear();
  served_action = nullptr;
  end_result = -1;
});

constexpr int kKeyEnter = 13, kKeyEsc = 27;
constexpr int kMaxBarWidth = 80;
constexpr int kScanUp = 72, kScanDown = 80, kScanRight = 77, kScanLeft = 75, kScanF1 = 59;

// One call's arguments and state.
struct Pick {
  int n, top, left, last_row, width, video_mode, scroll;
  uint8_t normal, selected;
  int help_page;

  int press_selected = 0;
  int pointer_moved = 1;
  int last_press_x = 0, last_press_y = 0;
  int mouse_choice = 0;
  int repaint_bar = 1;
  int mouse_drew_bar = 0;
  PointerNote note{};
  int column_base = 0;
  int bar_row = 0, bar_col = 0;  // the bar's place, 0-based screen cell
  // The screen-wide spots act on a press that began in this call: the press that ended
  // the list before is still held when the next one starts, and must not end it too.
  bool left_up_seen = false;

  // A kept position can put the bar on cells that are no list item (past the last item,
  // or beside the list): the attributes there are kept while the bar covers them and put
  // back when it goes, so no stripe of the item colour stays behind.
  bool bar_shown = false;
  bool under_kept = false;
  int under_row = 0, under_col = 0;
  uint8_t under[kMaxBarWidth] = {};

  int rows() const { return last_row + 1; }
  int current() const { return picker_row + (picker_col_offset / 20) * rows(); }
  bool place_is_item() const {
    const int row = bar_row - top, offset = bar_col - left;
    if (row < 0 || row >= rows() || offset < 0 || offset % 20 != 0 || offset > 60) return false;
    return row + offset / 20 * rows() < n;
  }
  void draw_bar() {
    if (!place_is_item() && !(bar_shown && under_kept && under_row == bar_row && under_col == bar_col)) {
      read_bar(bar_row, bar_col, width, under, video_mode);
      under_kept = width <= kMaxBarWidth;
      under_row = bar_row;
      under_col = bar_col;
    }
    paint_bar(bar_row, bar_col, width, selected, video_mode);
    bar_shown = true;
  }
  void erase_bar() {
    if (!place_is_item() && under_kept && under_row == bar_row && under_col == bar_col)
      restore_bar(bar_row, bar_col, width, under, video_mode);
    else paint_bar(bar_row, bar_col, width, normal, video_mode);
    bar_shown = false;
  }
  void place_bar_at_current() {
    bar_row = top + picker_row;
    bar_col = left + picker_col_offset;
  }
};

void set_position(int row, int offset) {
  picker_row = static_cast<int8_t>(row);
  picker_col_offset = static_cast<int8_t>(offset);
}

// Up: the row is decremented first. Returns a scroll code, or -1 to go on.
int key_up(const Pick& p) {
  const int n = p.n;
  int row = picker_row - 1;
  int offset = picker_col_offset;
  if (p.scroll == 1 && row < 0) {
    set_position(0, offset);
    return kPickScrollUp;
  }
  if (row < 0 && offset == 0) {
    // The column thresholds count 16 rows a column whatever the list's rows are.
    if (n >= 49) offset = 60, row = n - 49;
    else if (n >= 33) offset = 40, row = n - 33;
    else if (n >= 17) offset = 20, row = n - 17;
    else row = n - 1;
  } else if (row < 0) {
    if (n >= 17) offset -= 20, row = p.last_row;
    else row = n;
  }
  set_position(row, offset);
  return -1;
}

int key_down(const Pick& p) {
  const int n = p.n, r = p.last_row;
  int row = picker_row;
  int offset = picker_col_offset;
  if (p.scroll == 1 && row + 1 >= r) {
    set_position(n - 1, offset);
    return kPickScrollDown;
  }
  if (row >= r && offset <= 40) offset += 20, row = 0;
  else if (row >= r && offset == 60) offset = 0, row = 0;
  else if (row < n) row += 1;
  set_position(row, offset);
  return -1;
}

// Moves to `offset`; when the new column is shorter, to its last item.
void to_column(int offset, int first_index_of_column, int n) {
  int row = picker_row;
  if (row + first_index_of_column >= n) row = n - first_index_of_column;
  set_position(row, offset);
}

void key_right(const Pick& p) {
  const int n = p.n, r = p.last_row;
  const int offset = picker_col_offset;
  if (offset == 0 && n >= r + 2) to_column(20, r + 2, n);
  else if (offset == 20 && n >= 2 * r + 3) to_column(40, 2 * r + 3, n);
  else if (offset == 40 && n >= 3 * r + 4) to_column(60, 3 * r + 4, n);
  else if (offset == 60) set_position(picker_row, 0);
}

void key_left(const Pick& p) {
  const int n = p.n, r = p.last_row;
  const int offset = picker_col_offset;
  if (offset == 0 && n >= 17 && n <= 32) to_column(20, r + 2, n);
  else if (offset == 0 && n >= 33 && n <= 48) to_column(40, 2 * r + 3, n);
  else if (offset == 0 && n >= 49 && n <= 64) to_column(60, 3 * r + 4, n);
  else if ((offset == 60 && n > 48) || (offset == 40 && n > 32) || (offset == 20 && n > 16))
    set_position(picker_row, offset - 20);
}

// The column ranges of the hit test, inclusive, from the first column's start. Column 0's
// range takes in the cell where column 1 starts.
constexpr int kColumnFrom[4] = {0, 20, 40, 60};
constexpr int kColumnTo[4] = {20, 35, 55, 75};

// One poll of the mouse. Returns a result to hand back, or -1 to go on waiting.
int mouse_poll(Pick& p) {
  int buttons = 0, x = 0, y = 0;
  mouse_status(buttons, x, y);
  buttons = mouse_buttons();
  const int cx = x / 8, cy = y / 8;

  const bool new_press = buttons == 1 && p.left_up_seen;
  if ((buttons & 1) == 0) p.left_up_seen = true;
  if (new_press && cy == kExitLabelRow && cx >= kExitLabelFrom && cx <= kExitLabelTo) {
    clear_text_window();
    return kPickLeave;
  }
  if (new_press && cy == 22 && cx >= 10 && cx <= 18) show_help_at(p.help_page, p.video_mode);
  if (new_press && cy == kViewLabelRow && cx > kViewLabelCol && cx <= kViewLabelCol + 9 && served(kScanF2))
    if (const int result = serve(kScanF2, p.current()); result >= 0) return result;
  if (buttons == 1 && cy == 4 && cx == 52 && p.scroll == 1) return kPickScrollUp;
  if (buttons == 1 && cy == 11 && cx == 52 && p.scroll == 1) return kPickScrollDown;
  p.note.follow(buttons, x, y);

  if (cy < 2 || cy > 21 || cx < 5 || cx > 74) return -1;  // outside the item area
  const bool moved = x != p.last_press_x || y != p.last_press_y;
  if (buttons == 0) {
    if (moved) p.pointer_moved = 1;
    p.press_selected = 0;
  }
  if (buttons != 1) return -1;

  // A press away from the last one means the pointer moved in between, even when no poll
  // saw it move (a terminal reports no motion while the buttons are up).
  if (moved) p.repaint_bar = 1, p.pointer_moved = 1;
  if (p.repaint_bar) p.erase_bar();

  bool confirmed = false;
  for (int k = 0; k < 4; ++k) {
    const bool in_rows = cy >= p.top && cy <= p.top + p.last_row;
    const bool in_column = cx >= p.left + kColumnFrom[k] && cx <= p.left + kColumnTo[k];
    const int i = (cy - p.top) + k * (p.last_row + 1);
    if (!in_rows || !in_column || i > p.n - 1) continue;
    if (p.press_selected || p.pointer_moved) {
      set_position(cy - p.top, 20 * k);
      p.mouse_choice = i;
      p.press_selected = 1;
      p.pointer_moved = 0;
    } else {
      confirmed = true;
    }
  }

  p.last_press_x = x;
  p.last_press_y = y;
  p.place_bar_at_current();
  if (p.repaint_bar) {
    p.draw_bar();
    p.repaint_bar = 0;
  }
  p.mouse_drew_bar = 1;

  if (confirmed) {
    p.erase_bar();
    // The keys may have moved on since the click that selected it: the position kept for
    // the next list is the item returned.
    set_position(p.mouse_choice % p.rows(), 20 * (p.mouse_choice / p.rows()));
    return p.mouse_choice;
  }
  return -1;
}

int run_pick(Pick& p) {
  for (;;) {
    p.place_bar_at_current();
    p.draw_bar();
    p.mouse_drew_bar = 0;
    p.repaint_bar = 1;

    while (!key_waiting()) {
      const int result = mouse_poll(p);
      if (result >= 0) return result;
    }

    int key = read_key();
    if (key == 0) {
      p.mouse_drew_bar = 0;
      const int scan = read_key();
      int result = -1;
      if (scan == kScanUp) result = key_up(p);
      else if (scan == kScanDown) result = key_down(p);
      else if (scan == kScanRight) key_right(p);
      else if (scan == kScanLeft) key_left(p);
      else if (scan == kScanF1) show_help_at(p.help_page, p.video_mode);
      else if (served(scan)) result = serve(scan, p.current());
      if (result >= 0) return result;
    }

    p.column_base = (picker_col_offset / 20) * p.rows();
    if (picker_row + p.column_base == p.n) set_position(0, 0);
    if (!p.mouse_drew_bar) p.erase_bar();

    if (key == kKeyEnter) return picker_row + p.column_base;
    if (key == kKeyEsc) return kPickLeave;
  }
}

}  // namespace

PickKey::PickKey(int scan, std::function<void(int item)> action)
    : PickKey({scan}, [action = std::move(action)](int, int item) { action(item); }) {}

PickKey::PickKey(std::initializer_list<int> scans, std::function<void(int scan, int item)> action)
    : scans_before_(std::move(served_scans)), action_before_(std::move(served_action)) {
  served_scans = scans;
  served_action = std::move(action);
}

PickKey::~PickKey() {
  served_scans = std::move(scans_before_);
  served_action = std::move(action_before_);
}

void pick_end(int result) { end_result = result; }

int pick_item(const ListShape& list) {
  if (!list.keep_position) set_position(0, 0);

  const ListColours colours = list.video_mode == 2 ? list.colours : kMonoList;
  Pick p{list.items,           list.top,       list.left,        list.last_row, list.bar_width, list.video_mode,
         list.scrolls ? 1 : 0, colours.normal, colours.selected, list.help_page};
  const int result = run_pick(p);
  // However the list ends, a note it started does not go on sounding.
  p.note.stop();
  return result;
}

}  // namespace syxbox
