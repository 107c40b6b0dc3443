#include "ui/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "rig/rig.h"
#include "rig/run_returns.h"
#include "state/program_state.h"

namespace syxbox {
namespace {

TEST(ConsoleWindow, StartsAsTheWholeScreenInGreyOnBlack) {
  rig::Rig r;
  run_returns(r, [] {
    const TextWindow w = text_window();
    EXPECT_EQ(w.x1, 1);
    EXPECT_EQ(w.y1, 1);
    EXPECT_EQ(w.x2, 80);
    EXPECT_EQ(w.y2, 25);
    EXPECT_EQ(text_attr(), 0x07);
    EXPECT_EQ(cursor_x(), 1);
    EXPECT_EQ(cursor_y(), 1);
  });
}

TEST(ConsoleWindow, ImpossibleRectanglesAreIgnored) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{0, 1, 10, 10}, {1, 0, 10, 10},  {1, 1, 81, 10},
                        {1, 1, 10, 26}, {11, 1, 10, 10}, {1, 11, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
    rig::Rig r;
    run_returns(r, [&] {
      set_text_window(5, 5, 20, 10);
      goto_cell(3, 2);
      set_text_window(c.x1, c.y1, c.x2, c.y2);
      const TextWindow w = text_window();
      EXPECT_EQ(w.x1, 5);
      EXPECT_EQ(w.y1, 5);
      EXPECT_EQ(w.x2, 20);
      EXPECT_EQ(w.y2, 10);
      EXPECT_EQ(cursor_x(), 3);
      EXPECT_EQ(cursor_y(), 2);
    });
  }
}

TEST(ConsoleWindow, TextWrapsInsideTheWindowAndTouchesNothingOutside) {
  rig::Rig r;
  run_returns(r, [] {
    set_text_attr(0x1F);
    clear_text_window();
    set_text_window(10, 5, 14, 7);
    set_text_attr(0x4E);
    clear_text_window();
    print_formatted("abcdefgh");
    EXPECT_EQ(cursor_x(), 4);
    EXPECT_EQ(cursor_y(), 2);
  });
  EXPECT_EQ(r.text(9, 4, 5), "abcde");
  EXPECT_EQ(r.text(9, 5, 5), "fgh  ");
  EXPECT_EQ(r.attr(9, 4), 0x4E);
  EXPECT_EQ(r.attr(8, 4), 0x1F);   // left of the window
  EXPECT_EQ(r.attr(14, 4), 0x1F);  // right of it
  EXPECT_EQ(r.attr(9, 7), 0x1F);   // below it
  EXPECT_EQ(r.ch(14, 4), ' ');
  EXPECT_EQ(r.pc->video_memory().cursor_col, 12);  // the BIOS cursor follows, 0-based
  EXPECT_EQ(r.pc->video_memory().cursor_row, 5);
}

TEST(ConsoleWindow, WritingTheBottomRightCellScrollsOnlyTheWindow) {
  rig::Rig r;
  run_returns(r, [] {
    print_formatted("outside");
    set_text_window(3, 2, 6, 4);
    set_text_attr(0x30);
    clear_text_window();
    print_formatted("top");
    goto_cell(4, 3);
    print_formatted("Z");
    EXPECT_EQ(cursor_x(), 1);
    EXPECT_EQ(cursor_y(), 3);
  });
  EXPECT_EQ(r.text(0, 0, 7), "outside");
  EXPECT_EQ(r.text(2, 1, 4), "    ");  // "top" scrolled out of the window
  EXPECT_EQ(r.text(2, 2, 4), "   Z");
  EXPECT_EQ(r.text(2, 3, 4), "    ");
  EXPECT_EQ(r.attr(2, 3), 0x30);  // the new row in the current attribute
  EXPECT_EQ(r.ch(2, 0), 't');     // the row above the window stays
}

TEST(ConsoleWindow, GotoOutsideTheWindowIsIgnored) {
  rig::Rig r;
  run_returns(r, [] {
    set_text_window(10, 10, 19, 14);
    goto_cell(2, 3);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {11, 1}, {1, 6}}) {
      goto_cell(x, y);
      EXPECT_EQ(cursor_x(), 2);
      EXPECT_EQ(cursor_y(), 3);
    }
    goto_cell(10, 5);
    EXPECT_EQ(cursor_x(), 10);
    EXPECT_EQ(cursor_y(), 5);
  });
}

TEST(ConsolePrint, ControlCharactersMoveTheCursorWithoutShowing) {
  struct Case {
    const char* text;
    const char* row1;  // first 6 cells of the window's rows 1 and 2
    const char* row2;
    int x, y;
  };
  const Case cases[] = {
      {"ab\acd", "abcd  ", "      ", 5, 1},    // bell: nothing shown
      {"abc\b\bX", "aXc   ", "      ", 3, 1},  // backspace moves, does not erase
      {"\b\bX", "X     ", "      ", 2, 1},     // not past the first column
      {"ab\ncd", "ab    ", "  cd  ", 5, 2},    // line feed keeps the column
      {"abc\rX", "Xbc   ", "      ", 2, 1},    // carriage return
      {"ab\r\ncd", "ab    ", "cd    ", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row1);
    rig::Rig r;
    run_returns(r, [&] {
      set_text_window(11, 3, 30, 6);
      print_formatted("%s", c.text);
      EXPECT_EQ(cursor_x(), c.x);
      EXPECT_EQ(cursor_y(), c.y);
    });
    EXPECT_EQ(r.text(10, 2, 6), c.row1);
    EXPECT_EQ(r.text(10, 3, 6), c.row2);
  }
}

TEST(ConsolePrint, LineFeedOnTheLastRowScrolls) {
  rig::Rig r;
  run_returns(r, [] {
    set_text_window(1, 1, 80, 2);
    print_formatted("one\ntwo\nthree");
  });
  EXPECT_EQ(r.text(0, 0, 8), "   two  ");
  EXPECT_EQ(r.text(0, 1, 11), "      three");
}

TEST(ConsolePrint, FormatsLikePrintf) {
  rig::Rig r;
  run_returns(r, [] { print_formatted("INT %d %s%c|%3d|", 7, "ok", '!', 5); });
  EXPECT_EQ(r.text(0, 0, 14), "INT 7 ok!|  5|");
}

TEST(ConsolePrint, TextLongerThanTheFormatBufferIsCutNotOverrun) {
  rig::Rig r;
  run_returns(r, [] {
    const std::string longer(5000, 'x');
    print_formatted("%s", longer.c_str());
  });
  for (int row = 0; row < 24; ++row) EXPECT_EQ(r.row_text(row), std::string(80, 'x'));
  EXPECT_EQ(r.ch(0, 24), 'x');
}

TEST(ConsoleColours, ForegroundBackgroundAndAttributeRules) {
  struct Case {
    const char* name;
    void (*apply)();
    uint8_t expected;
  };
  // Each case starts from attribute 0x9E: blinking yellow on blue.
  const Case cases[] = {
      {"bg 11 gives cyan, fg and blink kept", [] { set_text_bg(11); }, 0xBE},
      {"bg 0", [] { set_text_bg(0); }, 0x8E},
      {"fg 4 clears blink, bg kept", [] { set_text_fg(4); }, 0x14},
      {"fg 15 + 128 blinks", [] { set_text_fg(15 + 128); }, 0x9F},
      {"attr whole byte", [] { set_text_attr(0x70); }, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    run_returns(r, [&] {
      set_text_attr(0x9E);
      c.apply();
      EXPECT_EQ(text_attr(), c.expected);
      clear_text_window();
    });
    EXPECT_EQ(r.attr(40, 12), c.expected);
  }
}

TEST(ConsoleScreenRect, SaveAndRestoreRoundTripWhateverTheWindow) {
  rig::Rig r;
  run_returns(r, [&] {
    for (int row = 1; row <= 25; ++row) {
      goto_cell(1, row);
      set_text_attr(row);
      print_formatted("%02d-%.70s", row, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    }
    uint8_t before[pc::kVideoBytes];
    std::memcpy(before, r.pc->video(), sizeof before);
    uint8_t saved[11 * 4 * 2];
    set_text_window(30, 10, 40, 12);
    save_screen_rect(5, 3, 15, 6, saved);
    EXPECT_EQ(saved[0], r.ch(4, 2));
    EXPECT_EQ(saved[1], r.attr(4, 2));
    EXPECT_EQ(saved[11 * 2], r.ch(4, 3));  // rows follow each other, 2 bytes a cell
    set_text_window(1, 1, 80, 25);
    set_text_attr(0x00);
    clear_text_window();
    set_text_window(60, 20, 70, 22);
    restore_screen_rect(5, 3, 15, 6, saved);
    for (int row = 2; row <= 5; ++row) {
      for (int col = 4; col <= 14; ++col) {
        const size_t at = (row * 80 + col) * 2;
        EXPECT_EQ(r.pc->video()[at], before[at]);
        EXPECT_EQ(r.pc->video()[at + 1], before[at + 1]);
      }
    }
    EXPECT_EQ(r.ch(3, 2), ' ');   // left of the rectangle still cleared
    EXPECT_EQ(r.ch(15, 5), ' ');  // right of it
  });
}

TEST(ConsoleKeys, ExtendedKeyGivesZeroThenItsScanCode) {
  rig::Rig r;
  r.term.ext_key(72);
  r.term.key('a');
  run_returns(r, [] {
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(key_waiting(), 1);  // the scan code is still to come
    EXPECT_EQ(read_key(), 72);
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(key_waiting(), 0);
  });
}

TEST(ConsoleKeys, KeyWaitingTakesNothing) {
  rig::Rig r;
  r.term.key('q');
  run_returns(r, [] {
    EXPECT_NE(key_waiting(), 0);
    EXPECT_NE(key_waiting(), 0);
    EXPECT_EQ(read_key(), 'q');
  });
}

TEST(ConsoleInputLine, EditingKeysAndTheSizeLimit) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // 0x100 | scan for an extended key
    int size;
    const char* line;
    const char* echo;  // the first 8 cells from the cursor
  };
  const Case cases[] = {
      {"plain", {'a', 'b', 'c', 13}, 14, "abc", "abc     "},
      {"backspace edits", {'a', 'b', 8, 'c', 13}, 14, "ac", "ac      "},
      {"backspace on empty line", {8, 8, 'x', 13}, 14, "x", "x       "},
      {"extended keys ignored", {'a', 0x148, 0x14B, 'b', 13}, 14, "ab", "ab      "},
      {"escape clears the line", {'a', 'b', 'c', 27, 'd', 13}, 14, "d", "d       "},
      {"size - 1 kept", {'1', '2', '3', '4', '5', 13}, 4, "123", "123     "},
      {"empty line", {13}, 14, "", "        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    for (int k : c.keys) {
      if (k & 0x100) r.term.ext_key(static_cast<uint8_t>(k & 0xFF));
      else r.term.key(static_cast<uint8_t>(k));
    }
    char line[16];
    std::memset(line, '#', sizeof line);
    run_returns(r, [&] {
      goto_cell(5, 3);
      read_input_line(line, c.size);
    });
    EXPECT_STREQ(line, c.line);
    EXPECT_EQ(r.text(4, 2, 8), c.echo);
  }
}

TEST(ConsoleInputLine, EchoWrappedOntoTheNextRowIsErasedBack) {
  rig::Rig r;
  r.term.text("abcdef");
  r.term.key(27);
  r.term.key(13);
  char line[16];
  run_returns(r, [&] {
    set_text_window(1, 1, 4, 5);
    read_input_line(line, sizeof line);
    EXPECT_EQ(cursor_x(), 1);
    EXPECT_EQ(cursor_y(), 1);
  });
  EXPECT_STREQ(line, "");
  EXPECT_EQ(r.text(0, 0, 4), "    ");
  EXPECT_EQ(r.text(0, 1, 4), "    ");
}

TEST(ConsoleVideo, MonochromeWritesReachTheSameScreen) {
  rig::Rig r;
  run_returns(r, [] {
    video_mode = 3;
    print_formatted("mono");
  });
  EXPECT_EQ(r.text(0, 0, 4), "mono");
}

}  // namespace
}  // namespace syxbox
