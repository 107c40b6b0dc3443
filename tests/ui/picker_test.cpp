// The list picker's keys, by table over lists of every shape, and its bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/rig.h"
#include "ui/console.h"
#include "ui/picker.h"
#include "ui/pointer_script.h"

namespace {

using namespace syxbox;
using machine::Halt;
using uitest::UserScript;

// The bank listing's layout: four columns of 16 from column 1, first row 2.
constexpr int kTop = 2, kLeft = 1, kWidth = 18;

void set_item(int index, int last_row) {
  picker_row = static_cast<int8_t>(index % (last_row + 1));
  picker_col_offset = static_cast<int8_t>(index / (last_row + 1) * 20);
}

struct KeyCase {
  const char* name;
  int n, last_row, scroll;
  int start;                   // item the bar starts on
  std::vector<uint8_t> scans;  // extended keys, then Enter
  int result;
  int row, offset;  // the remembered position afterwards
};

TEST(PickerKeys, RulesOverListsOfEveryShape) {
  const KeyCase cases[] = {
      // Main menu: one column of 7.
      {"7: Down on the last item wraps to the first", 7, 15, 0, 6, {uitest::kDown}, 0, 0, 0},
      {"7: Up on the first item goes to the last", 7, 15, 0, 0, {uitest::kUp}, 6, 6, 0},
      {"7: Down moves one row", 7, 15, 0, 2, {uitest::kDown}, 3, 3, 0},
      {"7: Left changes nothing", 7, 15, 0, 3, {uitest::kLeft}, 3, 3, 0},
      {"7: Right changes nothing", 7, 15, 0, 3, {uitest::kRight}, 3, 3, 0},
      {"7: other keys change nothing", 7, 15, 0, 3, {73, 81, 71}, 3, 3, 0},
      // Bank listing: four full columns.
      {"64: Right walks the row through all columns and wraps",
       64,
       15,
       0,
       5,
       {uitest::kRight, uitest::kRight, uitest::kRight},
       53,
       5,
       60},
      {"64: Right from the fourth column wraps to the first", 64, 15, 0, 53, {uitest::kRight}, 5, 5, 0},
      {"64: Left from the first column wraps to the fourth", 64, 15, 0, 5, {uitest::kLeft}, 53, 5, 60},
      {"64: Left goes to the previous column", 64, 15, 0, 21, {uitest::kLeft}, 5, 5, 0},
      {"64: Down at a column's foot goes to the next column", 64, 15, 0, 15, {uitest::kDown}, 16, 0, 20},
      {"64: Down on the last item wraps to the first", 64, 15, 0, 63, {uitest::kDown}, 0, 0, 0},
      {"64: Up on the first item goes to the last", 64, 15, 0, 0, {uitest::kUp}, 63, 15, 60},
      {"64: Up at a column's head goes to the previous column", 64, 15, 0, 16, {uitest::kUp}, 15, 15, 0},
      {"64: Up inside a column", 64, 15, 0, 37, {uitest::kUp}, 36, 4, 40},
      // Two columns, the second short.
      {"20: Right clamps to the short column's last item", 20, 15, 0, 5, {uitest::kRight}, 19, 3, 20},
      {"20: Right in the last column changes nothing", 20, 15, 0, 19, {uitest::kRight}, 19, 3, 20},
      {"20: Left from the first column clamps too", 20, 15, 0, 5, {uitest::kLeft}, 19, 3, 20},
      {"20: Left from the second column keeps the row", 20, 15, 0, 19, {uitest::kLeft}, 3, 3, 0},
      {"20: Up on the first item goes to the last", 20, 15, 0, 0, {uitest::kUp}, 19, 3, 20},
      {"20: Down on the last item wraps", 20, 15, 0, 19, {uitest::kDown}, 0, 0, 0},
      {"20: Down off the first column", 20, 15, 0, 15, {uitest::kDown}, 16, 0, 20},
      // Exactly two full columns.
      {"32: Left from the first column", 32, 15, 0, 3, {uitest::kLeft}, 19, 3, 20},
      {"32: Left from the second column", 32, 15, 0, 20, {uitest::kLeft}, 4, 4, 0},
      {"32: Up on the first item", 32, 15, 0, 0, {uitest::kUp}, 31, 15, 20},
      {"32: Right in the last column changes nothing", 32, 15, 0, 20, {uitest::kRight}, 20, 4, 20},
      {"32: Down past the last item wraps", 32, 15, 0, 31, {uitest::kDown}, 0, 0, 0},
      // Three columns, the third short.
      {"40: Up on the first item goes to the third column", 40, 15, 0, 0, {uitest::kUp}, 39, 7, 40},
      {"40: Right into the short third column keeps a row it has", 40, 15, 0, 21, {uitest::kRight}, 37, 5, 40},
      {"40: Right into the short third column clamps", 40, 15, 0, 26, {uitest::kRight}, 39, 7, 40},
      {"40: Right in the last of three columns changes nothing", 40, 15, 0, 37, {uitest::kRight}, 37, 5, 40},
      {"40: Left from the first column clamps into the third", 40, 15, 0, 10, {uitest::kLeft}, 39, 7, 40},
      {"40: Left from the third column", 40, 15, 0, 37, {uitest::kLeft}, 21, 5, 20},
      {"40: Down past the last item wraps", 40, 15, 0, 39, {uitest::kDown}, 0, 0, 0},
      // The scrolling directory browser: a window of six onto a longer list.
      {"scroll: Up on row 0 returns 100 and leaves row 0", 6, 6, 1, 0, {uitest::kUp}, kPickScrollUp, 0, 0},
      {"scroll: Down on the last row returns 101 there", 6, 6, 1, 5, {uitest::kDown}, kPickScrollDown, 5, 0},
      {"scroll: Down on row 4 moves to row 5", 6, 6, 1, 4, {uitest::kDown}, 5, 5, 0},
      {"scroll: Up inside the window moves", 6, 6, 1, 3, {uitest::kUp}, 2, 2, 0},
      // Enter and Esc keep the position.
      {"Enter returns the current item", 64, 15, 0, 37, {}, 37, 5, 40},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript s(r);
    for (uint8_t scan : c.scans) s.ext(scan);
    s.key(13);
    int result = -1;
    r.run([&] {
      set_item(c.start, c.last_row);
      result = pick_item({.items = c.n,
                          .top = kTop,
                          .left = kLeft,
                          .last_row = c.last_row,
                          .bar_width = kWidth,
                          .video_mode = 2,
                          .keep_position = true,
                          .colours = kBlueList,
                          .scrolls = c.scroll == 1});
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(picker_row, c.row);
    EXPECT_EQ(picker_col_offset, c.offset);
  }
}

TEST(PickerKeys, EscLeavesWith255AndKeepsThePosition) {
  rig::Rig r;
  UserScript(r).key(27);
  int result = -1;
  r.run([&] {
    set_item(37, 15);
    result = pick_item({.items = 64,
                        .top = kTop,
                        .left = kLeft,
                        .last_row = 15,
                        .bar_width = kWidth,
                        .video_mode = 2,
                        .keep_position = true,
                        .colours = kBlueList});
  });
  EXPECT_EQ(result, kPickLeave);
  EXPECT_EQ(picker_row, 5);
  EXPECT_EQ(picker_col_offset, 40);
}

TEST(PickerKeys, KeepPositionZeroStartsOnTheFirstItemWhateverTheLastListLeft) {
  rig::Rig r;
  UserScript(r).key(13);
  int result = -1;
  r.run([&] {
    set_item(37, 15);
    result = pick_item({.items = 64,
                        .top = kTop,
                        .left = kLeft,
                        .last_row = 15,
                        .bar_width = kWidth,
                        .video_mode = 2,
                        .colours = kBlueList});
  });
  EXPECT_EQ(result, 0);
}

TEST(PickerKeys, KeptPositionOutsideTheListIsUsedUnchecked) {
  struct Kept {
    int row, offset, result;
  } cases[] = {{0, 40, 32}, {1, 40, 33}, {3, 20, 19}, {0, 60, 48}};
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript(r).key(13);
    int result = -1;
    r.run([&] {
      picker_row = static_cast<int8_t>(c.row);
      picker_col_offset = static_cast<int8_t>(c.offset);
      result = pick_item({.items = 7,
                          .top = 6,
                          .left = 22,
                          .last_row = 15,
                          .bar_width = 35,
                          .video_mode = 2,
                          .keep_position = true,
                          .colours = kBlueList});
    });
    EXPECT_EQ(result, c.result) << c.row << "," << c.offset;
  }
}

struct BarColours {
  int video_mode;
  uint8_t normal, selected;
};

TEST(PickerBar, MovesByAttributesOnlyInTheColoursOfTheDisplay) {
  const BarColours cases[] = {{2, 0x1F, 0x71}, {3, 0x0F, 0x70}, {0, 0x0F, 0x70}};
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript(r).ext(uitest::kDown);
    const Halt h = r.run([&] {
      for (int i = 0; i < 7; ++i) {
        goto_cell(23, 7 + i);
        print_formatted("item %d", i);
      }
      pick_item({.items = 7,
                 .top = 6,
                 .left = 22,
                 .last_row = 15,
                 .bar_width = 35,
                 .video_mode = c.video_mode,
                 .colours = kBlueList});
    });
    SCOPED_TRACE(c.video_mode);
    EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
    EXPECT_EQ(r.attr(22, 6), c.normal);
    EXPECT_EQ(r.attr(56, 6), c.normal);
    EXPECT_EQ(r.attr(22, 7), c.selected);
    EXPECT_EQ(r.attr(56, 7), c.selected);
    EXPECT_NE(r.attr(57, 7), c.selected);
    EXPECT_NE(r.attr(21, 7), c.selected);
    EXPECT_EQ(r.text(22, 7, 6), "item 1");
  }
}

}  // namespace
