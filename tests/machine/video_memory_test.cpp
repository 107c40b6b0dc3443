// The text screen and its cursor: as the BIOS leaves them, interrupt 10h's three
// functions, the cursor held to the screen, and the screen as plain lines.
#include "machine/video_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using machine::VideoMemory;

TEST(VideoMemory, StartsBlankGreyOnBlackWithAVisibleCursorAtTheTopLeft) {
  VideoMemory v;
  for (size_t i = 0; i < pc::kVideoBytes; i += 2) {
    ASSERT_EQ(v.cells[i], ' ') << i;
    ASSERT_EQ(v.cells[i + 1], 0x07) << i;
  }
  EXPECT_FALSE(v.cursor_hidden());
  EXPECT_EQ(v.cursor_col, 0);
  EXPECT_EQ(v.cursor_row, 0);
  EXPECT_EQ(v.text_lines(), "");
}

TEST(VideoMemory, CursorShapeAndCellSetAndReadBack) {
  VideoMemory v;
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = 0x2000;  // start bit 20h: hidden
  v.service(r);
  EXPECT_TRUE(v.cursor_hidden());
  r.ax = 0x0100;
  r.cx = 0x0205;
  v.service(r);
  EXPECT_FALSE(v.cursor_hidden());
  r.ax = 0x0200;
  r.dx = 0x0C28;  // row 12, column 40
  v.service(r);
  pc::Regs q;
  q.ax = 0x0300;
  v.service(q);
  EXPECT_EQ(q.cx, 0x0205);
  EXPECT_EQ(q.dx, 0x0C28);
  pc::Regs other;
  other.ax = 0x0E41;  // a function it does not have changes nothing
  v.service(other);
  EXPECT_EQ(other.ax, 0x0E41);
  EXPECT_EQ(v.cursor_col, 40);
}

TEST(VideoMemory, CursorIsHeldToTheScreen) {
  struct Case {
    int col, row, held_col, held_row;
  };
  const Case cases[] = {{79, 24, 79, 24}, {80, 25, 79, 24}, {-1, -3, 0, 0}, {200, 3, 79, 3}};
  for (const Case& c : cases) {
    VideoMemory v;
    v.set_cursor_position(c.col, c.row);
    EXPECT_EQ(v.cursor_col, c.held_col) << c.col << "," << c.row;
    EXPECT_EQ(v.cursor_row, c.held_row) << c.col << "," << c.row;
  }
}

TEST(VideoMemory, TextLinesCutTrailingBlanksLeaveOutEmptyRowsAndShowNulAsBlank) {
  VideoMemory v;
  const auto put = [&](int col, int row, const char* text) {
    for (size_t i = 0; i < std::strlen(text); ++i)
      v.cells[(row * pc::kScreenCols + col + i) * 2] = static_cast<uint8_t>(text[i]);
  };
  put(0, 0, "Hello");
  put(3, 2, "x");
  v.cells[(2 * pc::kScreenCols + 1) * 2] = 0;
  put(79, 24, "!");
  EXPECT_EQ(v.text_lines(), "Hello\n   x\n" + std::string(79, ' ') + "!\n");
}

}  // namespace
