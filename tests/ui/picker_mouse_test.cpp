// The list picker's mouse: selecting, choosing, dragging, the screen-wide spots and notes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "midi/mpu401.h"
#include "rig/rig.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/picker.h"
#include "ui/pointer_script.h"

namespace {

using namespace syxbox;
using machine::Halt;
using uitest::UserScript;

// The bank listing's layout: four columns of 16 from column 1, first row 2.
constexpr int kTop = 2, kLeft = 1, kWidth = 18;

// Cells are 0-based; the script puts the pointer in the cell's middle.

struct MouseRun {
  Halt halt;
  int result = -1;
};

MouseRun run_bank_listing(rig::Rig& r, int n = 64) {
  MouseRun m;
  m.halt = r.run([&] {
    m.result = pick_item({.items = n,
                          .top = kTop,
                          .left = kLeft,
                          .last_row = 15,
                          .bar_width = kWidth,
                          .video_mode = 2,
                          .colours = kBlueList});
  });
  return m;
}

constexpr int kItem20Col = kLeft + 20 + 3, kItem20Row = kTop + 4;  // column 1, row 4

TEST(PickerMouse, FirstClickSelectsOnlyAndSecondAtTheSamePixelChooses) {
  {
    rig::Rig r;
    UserScript(r).click_cell(kItem20Col, kItem20Row);
    const MouseRun m = run_bank_listing(r);
    EXPECT_EQ(m.halt.reason, Halt::Reason::InputExhausted);
    EXPECT_EQ(picker_row, 4);
    EXPECT_EQ(picker_col_offset, 20);
    EXPECT_EQ(r.attr(kLeft + 20, kItem20Row), 0x71);
    EXPECT_EQ(r.attr(kLeft + 20 + kWidth - 1, kItem20Row), 0x71);
    EXPECT_EQ(r.attr(kLeft, kTop), 0x1F);  // the first item's bar is gone
  }
  {
    rig::Rig r;
    UserScript(r).click_cell(kItem20Col, kItem20Row).cell(kItem20Col, kItem20Row, 1);
    const MouseRun m = run_bank_listing(r);
    EXPECT_EQ(m.halt.reason, Halt::Reason::Returned);
    EXPECT_EQ(m.result, 20);
    EXPECT_EQ(picker_row, 4);
    EXPECT_EQ(picker_col_offset, 20);
  }
}

struct MoveCase {
  const char* name;
  int dx, dy;        // pixels from the first click
  bool move_seen;    // a poll sees the pointer move with the buttons up
  bool click_again;  // then a release and a press at the new place
  int result;        // -1: nothing returned
  int row;
};

// A terminal reports no motion while the buttons are up, so a press can come at a new
// place with no move seen before it: it must select there, not choose the old item.
TEST(PickerMouse, PressAfterAMoveSelectsAgainInsteadOfChoosing) {
  const MoveCase cases[] = {
      {"one pixel right, move seen", 1, 0, true, false, -1, 4},
      {"one pixel right, no move seen", 1, 0, false, false, -1, 4},
      {"next item, move seen", 0, 8, true, false, -1, 5},
      {"next item, no move seen", 0, 8, false, false, -1, 5},
      {"next item, no move seen, then a click there chooses it", 0, 8, false, true, 21, 5},
      {"next item, move seen, then a click there chooses it", 0, 8, true, true, 21, 5},
  };
  const int x = kItem20Col * 8 + 3, y = kItem20Row * 8 + 3;
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript s(r);
    s.pointer(x, y, 1).pointer(x, y, 0);
    if (c.move_seen) s.pointer(x + c.dx, y + c.dy, 0);
    s.pointer(x + c.dx, y + c.dy, 1);
    if (c.click_again) s.pointer(x + c.dx, y + c.dy, 0).pointer(x + c.dx, y + c.dy, 1);
    const MouseRun m = run_bank_listing(r);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m.result, c.result);
    EXPECT_EQ(m.halt.reason, c.result < 0 ? Halt::Reason::InputExhausted : Halt::Reason::Returned);
    EXPECT_EQ(picker_row, c.row);
    EXPECT_EQ(picker_col_offset, 20);
  }
}

// The keys may move the bar between the select and the confirming click: the position
// kept for the next list is then the item returned, not where the keys left the bar.
TEST(PickerMouse, ConfirmingClickKeepsThePositionOfTheItemReturned) {
  struct Case {
    const char* name;
    int n, top, left, width;
    int col, row;  // cell clicked
    std::vector<uint8_t> keys_between;
    int result, row_after, offset_after;
  };
  const Case cases[] = {
      {"bank listing: item 20, Down", 64, kTop, kLeft, kWidth, kItem20Col, kItem20Row, {uitest::kDown}, 20, 4, 20},
      {"bank listing: item 5, Right, Right",
       64,
       kTop,
       kLeft,
       kWidth,
       8,
       kTop + 5,
       {uitest::kRight, uitest::kRight},
       5,
       5,
       0},
      {"main menu: item 3, Up, Up", 7, 6, 22, 35, 30, 9, {uitest::kUp, uitest::kUp}, 3, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    UserScript s(r);
    s.click_cell(c.col, c.row);
    for (uint8_t k : c.keys_between) s.ext(k);
    s.cell(c.col, c.row, 1);
    int result = -1;
    const Halt h = r.run([&] {
      result = pick_item({.items = c.n,
                          .top = c.top,
                          .left = c.left,
                          .last_row = 15,
                          .bar_width = c.width,
                          .video_mode = 2,
                          .colours = kBlueList});
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(picker_row, c.row_after);
    EXPECT_EQ(picker_col_offset, c.offset_after);
    for (int row = 0; row < 25; ++row)  // no bar left behind where the keys put it
      for (int col = 0; col < 80; ++col) EXPECT_NE(r.attr(col, row), 0x71) << col << "," << row;
  }
}

TEST(PickerMouse, DraggingWithTheButtonHeldMovesTheBarAndChoosesNothing) {
  rig::Rig r;
  UserScript s(r);
  for (int row = kTop; row <= kTop + 5; ++row) s.cell(8, row, 1);
  s.cell(8, kTop + 5, 0);
  const MouseRun m = run_bank_listing(r);
  EXPECT_EQ(m.halt.reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(picker_row, 5);
  for (int row = kTop; row < kTop + 5; ++row) EXPECT_EQ(r.attr(kLeft, row), 0x1F) << row;
  EXPECT_EQ(r.attr(kLeft, kTop + 5), 0x71);
}

TEST(PickerMouse, DragThenReleaseAndPressAtTheSamePixelChoosesTheLastItem) {
  rig::Rig r;
  UserScript s(r);
  for (int row = kTop; row <= kTop + 5; ++row) s.cell(8, row, 1);
  s.cell(8, kTop + 5, 0).cell(8, kTop + 5, 1);
  EXPECT_EQ(run_bank_listing(r).result, 5);
}

TEST(PickerMouse, ReleaseOutsideTheItemAreaIsNotSeenSoTheNextPressSelects) {
  {
    rig::Rig r;
    UserScript(r)
        .cell(kItem20Col, kItem20Row, 1)
        .cell(kItem20Col, 23, 1)
        .cell(kItem20Col, 23, 0)
        .cell(kItem20Col, kItem20Row, 1);
    EXPECT_EQ(run_bank_listing(r).halt.reason, Halt::Reason::InputExhausted);
    EXPECT_EQ(picker_row, 4);
  }
  {
    rig::Rig r;  // a release inside, then the press at the same pixel chooses
    UserScript(r)
        .cell(kItem20Col, kItem20Row, 1)
        .cell(kItem20Col, 23, 1)
        .cell(kItem20Col, 23, 0)
        .cell(kItem20Col, kItem20Row, 1)
        .cell(kItem20Col, kItem20Row, 0)
        .cell(kItem20Col, kItem20Row, 1);
    EXPECT_EQ(run_bank_listing(r).result, 20);
  }
}

struct HitCase {
  const char* name;
  int n;
  int col, row;  // 0-based cell clicked once
  int picked_row, picked_offset;
};

TEST(PickerMouse, HitTestsOfTheColumnsTheGapAndTheSharedCell) {
  const HitCase cases[] = {
      {"gap after the second column selects nothing", 64, kLeft + 36, kTop + 4, 0, 0},
      {"last gap cell selects nothing", 64, kLeft + 39, kTop + 4, 0, 0},
      {"second column's last cell", 64, kLeft + 35, kTop + 4, 4, 20},
      {"shared cell goes to the second column", 64, kLeft + 20, kTop + 4, 4, 20},
      {"shared cell without a second-column item goes to the first", 20, kLeft + 20, kTop + 4, 4, 0},
      {"fourth column, last cell of the item area", 64, 74, kTop + 15, 15, 60},
      {"fourth column's range runs past the item area", 64, 75, kTop + 15, 0, 0},
      {"below the last row of a column", 64, 10, kTop + 16, 0, 0},
      {"a row past the list's end", 7, 10, kTop + 9, 0, 0},
      {"outside the item area on the left", 64, 4, kTop + 3, 0, 0},
      {"first column's cell 5 is inside", 64, 5, kTop + 3, 3, 0},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript(r).click_cell(c.col, c.row).cell(c.col, c.row, 1).cell(c.col, c.row, 0);
    const MouseRun m = run_bank_listing(r, c.n);
    SCOPED_TRACE(c.name);
    const bool hit = !(c.picked_row == 0 && c.picked_offset == 0);
    if (hit) {
      EXPECT_EQ(m.result, c.picked_row + c.picked_offset / 20 * 16);
    } else {
      EXPECT_EQ(m.halt.reason, Halt::Reason::InputExhausted);
    }
    EXPECT_EQ(picker_row, c.picked_row);
    EXPECT_EQ(picker_col_offset, c.picked_offset);
  }
}

TEST(PickerMouse, BothButtonsHeldNeitherSelectsNorPlays) {
  rig::Rig r;
  UserScript(r).pointer(320, 100, 3).pointer(320, 100, 0).pointer(320, 100, 3);
  MouseRun m;
  m.halt = r.run([&] {
    midi_open(kMpuBase, 2);
    midi_uart();
    m.result = pick_item({.items = 64,
                          .top = kTop,
                          .left = kLeft,
                          .last_row = 15,
                          .bar_width = kWidth,
                          .video_mode = 2,
                          .colours = kBlueList});
  });
  EXPECT_EQ(m.halt.reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(picker_row, 0);
  EXPECT_EQ(picker_col_offset, 0);
  EXPECT_TRUE(r.wire.sent.empty());
}

// ---- Notes on the right button.

using Bytes = std::vector<uint8_t>;

Bytes run_with_midi(rig::Rig& r) {
  r.run([] {
    midi_open(kMpuBase, 2);
    midi_uart();
    pick_item({.items = 64,
               .top = kTop,
               .left = kLeft,
               .last_row = 15,
               .bar_width = kWidth,
               .video_mode = 2,
               .colours = kBlueList});
  });
  return r.wire.sent_bytes();
}

TEST(PickerNotes, RightButtonStartsTheNoteOfThePointerAndReleaseEndsIt) {
  rig::Rig r;
  UserScript(r).pointer(320, 100, 2).pointer(320, 100, 0);
  EXPECT_EQ(run_with_midi(r), (Bytes{0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x90, 0x3D, 0x4B,  // note_on (61, 75)
                                     0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x7B, 0x00}));     // note_off (61)
}

TEST(PickerNotes, MovingWhileHeldKeepsTheNoteAndReleaseEndsTheKeyStarted) {
  rig::Rig r;
  UserScript(r).pointer(0, 0, 2).pointer(600, 190, 2).pointer(600, 190, 0);
  EXPECT_EQ(run_with_midi(r), (Bytes{0xB0, 0x90, 0x15, 0x00, 0xB0, 0x90, 0x15, 0x7D,  // note_on (21, 125)
                                     0xB0, 0x90, 0x15, 0x00, 0xB0, 0x7B, 0x00}));
}

const Bytes kNoteOn61 = {0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x90, 0x3D, 0x4B};  // note_on (61, 75)
const Bytes kNoteOff61 = {0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x7B, 0x00};       // note_off (61)

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// However a list ends while the right button holds a note, the note is ended with it.
TEST(PickerNotes, EveryWayOutOfAListEndsTheNoteItStarted) {
  struct Case {
    const char* name;
    int scroll;
    std::function<void(UserScript&)> end_it;
    int result;
  };
  const Case cases[] = {
      {"Enter", 0, [](UserScript& s) { s.key(13); }, 0},
      {"Esc", 0, [](UserScript& s) { s.key(27); }, kPickLeave},
      {"exit spot, right let go as left goes down", 0, [](UserScript& s) { s.cell(72, 22, 1); }, kPickLeave},
      {"Up on the first row of a scrolling list", 1, [](UserScript& s) { s.ext(uitest::kUp); }, kPickScrollUp},
      {"scroll spot", 1, [](UserScript& s) { s.cell(52, 11, 1); }, kPickScrollDown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    UserScript s(r);
    s.pointer(320, 100, 2);
    c.end_it(s);
    int result = -1;
    const Halt h = r.run([&] {
      midi_open(kMpuBase, 2);
      midi_uart();
      result = pick_item({.items = 6,
                          .top = 5,
                          .left = 18,
                          .last_row = 6,
                          .bar_width = 14,
                          .video_mode = 2,
                          .colours = kMagentaList,
                          .scrolls = c.scroll == 1});
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(r.wire.sent_bytes(), kNoteOn61 + kNoteOff61);
  }
}

// The next list starts with no note sounding: with the button still down it starts its
// own, and ends only that one.
TEST(PickerNotes, NoteStateBelongsToTheCallThatStartedIt) {
  rig::Rig r;
  UserScript(r).pointer(320, 100, 2).key(13).pointer(320, 100, 0);
  r.run([] {
    midi_open(kMpuBase, 2);
    midi_uart();
    pick_item({.items = 64,
               .top = kTop,
               .left = kLeft,
               .last_row = 15,
               .bar_width = kWidth,
               .video_mode = 2,
               .colours = kBlueList});
    pick_item({.items = 64,
               .top = kTop,
               .left = kLeft,
               .last_row = 15,
               .bar_width = kWidth,
               .video_mode = 2,
               .colours = kBlueList});
  });
  EXPECT_EQ(r.wire.sent_bytes(), kNoteOn61 + kNoteOff61 + kNoteOn61 + kNoteOff61);
}

TEST(PickerNotes, RightButtonSelectsNothing) {
  rig::Rig r;
  UserScript(r).cell(kItem20Col, kItem20Row, 2).cell(kItem20Col, kItem20Row, 0).cell(kItem20Col, kItem20Row, 2);
  run_with_midi(r);
  EXPECT_EQ(picker_row, 0);
  EXPECT_EQ(picker_col_offset, 0);
}

// ---- Exit and help spots, from inside a popup over a list.

TEST(PickerSpots, ExitSpotClearsThePopupWindowAndLeaves) {
  rig::Rig r;
  UserScript(r).cell(72, 22, 1);
  uint8_t save[kPopupSaveBytes];
  int result = -1;
  const Halt h = r.run([&] {
    set_text_attr(0x07);
    goto_cell(1, 1);
    print_formatted("outside");
    open_popup(15, 1, save, 2);
    goto_cell(5, 3);
    print_formatted("ITEM");
    result = pick_item(
        {.items = 3, .top = 7, .left = 27, .last_row = 15, .bar_width = 25, .video_mode = 2, .colours = kCyanList});
  });
  EXPECT_EQ(h.reason, Halt::Reason::Returned);
  EXPECT_EQ(result, kPickLeave);
  EXPECT_EQ(r.text(16, 4, 46), std::string(46, ' '));
  EXPECT_EQ(r.text(20, 7, 4), "    ");
  EXPECT_EQ(r.attr(27, 7), 0x1F);  // the bar went with the window
  EXPECT_EQ(r.text(0, 0, 7), "outside");
  EXPECT_EQ(static_cast<uint8_t>(r.ch(15, 3)), 0xDA);  // the frame stays
}

TEST(PickerSpots, ExitSpotEdges) {
  struct Spot {
    int col, row;
    uint8_t buttons;
    bool leaves;
  } cases[] = {{70, 22, 1, true},  {75, 22, 1, true},  {69, 22, 1, false}, {76, 22, 1, false},
               {72, 21, 1, false}, {72, 22, 2, false}, {72, 22, 3, false}};
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript(r).cell(c.col, c.row, c.buttons);
    const MouseRun m = run_bank_listing(r);
    EXPECT_EQ(m.halt.reason, c.leaves ? Halt::Reason::Returned : Halt::Reason::InputExhausted)
        << c.col << "," << c.row << " buttons " << int(c.buttons);
  }
}

// The press on the exit spot that ends one list is still down when the next list starts
// (its caller's, say): that list waits for a press of its own.
TEST(PickerSpots, OnePressOnTheExitSpotEndsOneList) {
  struct Case {
    const char* name;
    uint64_t hold_ms;
    bool press_again;  // after the release, a new press on the spot
    int second_result;
  };
  const Case cases[] = {
      {"held 30 ms, then Enter", 30, false, 0},
      {"held 150 ms, then Enter", 150, false, 0},
      {"held 400 ms, then Enter", 400, false, 0},
      {"a new press ends the next list too", 150, true, kPickLeave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    const int x = 72 * 8 + 3, y = 22 * 8 + 3;
    const uint64_t t = 10000, release = t + c.hold_ms * 1000;
    r.term.mouse(x, y, 1, t);
    r.term.mouse(x, y, 0, release);
    if (c.press_again) r.term.mouse(x, y, 1, release + 20000);
    else r.term.key(13, release + 20000);
    int first = -1, second = -1;
    const Halt h = r.run([&] {
      first = pick_item(
          {.items = 6, .top = 6, .left = 27, .last_row = 15, .bar_width = 25, .video_mode = 2, .colours = kBrownList});
      second = pick_item(
          {.items = 7, .top = 6, .left = 22, .last_row = 15, .bar_width = 35, .video_mode = 2, .colours = kBlueList});
    });
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_EQ(first, kPickLeave);
    EXPECT_EQ(second, c.second_result);
  }
}

TEST(PickerSpots, ScrollSpotsOnlyInAScrollingListAndThePositionStays) {
  struct Spot {
    int col, row, scroll;
    uint8_t buttons;
    int result;  // -1: nothing returned
  } cases[] = {{52, 4, 1, 1, kPickScrollUp},
               {52, 11, 1, 1, kPickScrollDown},
               {52, 4, 0, 1, -1},
               {52, 11, 0, 1, -1},
               {53, 4, 1, 1, -1},
               {52, 4, 1, 2, -1}};
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript(r).cell(c.col, c.row, c.buttons);
    int result = -1;
    const Halt h = r.run([&] {
      picker_row = 3;
      result = pick_item({.items = 6,
                          .top = 5,
                          .left = 18,
                          .last_row = 6,
                          .bar_width = 14,
                          .video_mode = 2,
                          .keep_position = true,
                          .colours = kMagentaList,
                          .scrolls = c.scroll == 1});
    });
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " scroll " << c.scroll);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(h.reason, c.result < 0 ? Halt::Reason::InputExhausted : Halt::Reason::Returned);
    EXPECT_EQ(picker_row, 3);
  }
}

TEST(PickerSpots, HelpFromThePopupGivesTheListBackWithTheBarInPlace) {
  for (bool by_key : {false, true}) {
    rig::Rig r;
    UserScript s(r);
    s.cell(30, 23, 0);  // a harmless move first, by which time the list is up
    std::vector<uint8_t> before;
    r.term.mouse_when(
        [&] {
          before = uitest::video_copy(r);
          return true;
        },
        30 * 8 + 3, 23 * 8 + 3, 0);
    if (by_key) {
      s.ext(uitest::kF1);
    } else {
      s.click_cell(12, 22);
    }
    s.key(27);
    // Never due: it only looks, during the help's opening pause, for the help's mark.
    bool help_seen = false;
    r.term.key_when([&] { return !(help_seen = help_seen || r.ch(51, 20) == 'X'); }, 0);
    uint8_t save[kPopupSaveBytes];
    const Halt h = r.run([&] {
      open_popup(15, 1, save, 2);
      goto_cell(5, 3);
      print_formatted("ITEM");
      pick_item(
          {.items = 3, .top = 7, .left = 27, .last_row = 15, .bar_width = 25, .video_mode = 2, .colours = kCyanList});
    });
    SCOPED_TRACE(by_key ? "F1" : "help spot");
    EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
    EXPECT_TRUE(help_seen);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(uitest::video_copy(r), before);
    EXPECT_EQ(r.attr(27, 7), 0x03);
  }
}

}  // namespace
