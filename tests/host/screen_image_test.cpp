// What the terminal draws from video memory, before curses sees it.
#include <gtest/gtest.h>

#include <cstring>

#include "host/screen_image.h"

namespace {

struct Screen {
  uint8_t cells[80 * 25 * 2];
  explicit Screen(uint8_t attr = 0x1F) {
    for (int i = 0; i < 80 * 25; ++i) cells[2 * i] = 'a' + i % 26, cells[2 * i + 1] = attr;
  }
};

uint8_t attr_at(const host::ScreenImage& f, int col, int row) { return static_cast<uint8_t>(f[row * 80 + col] >> 8); }
char char_at(const host::ScreenImage& f, int col, int row) { return static_cast<char>(f[row * 80 + col] & 0xFF); }

TEST(ScreenImage, PointerSwapsColoursOfItsCellOnly) {
  const struct {
    uint8_t attr, under_pointer;
  } cases[] = {
      {0x1F, 0x79},                              // white on blue: light blue on grey
      {0x70, 0x07}, {0x07, 0x70}, {0x9E, 0xE9},  // blink kept
      {0x77, 0x00},                              // same colour both ways: inverted, still visible
  };
  for (const auto& c : cases) EXPECT_EQ(host::pointer_attr(c.attr), c.under_pointer) << int(c.attr);

  Screen s;
  host::ScreenImage f;
  host::compose_screen(s.cells, {79, 24, true}, "", f);
  EXPECT_EQ(attr_at(f, 79, 24), 0x79);
  EXPECT_EQ(char_at(f, 79, 24), s.cells[(24 * 80 + 79) * 2]);
  EXPECT_EQ(attr_at(f, 78, 24), 0x1F);
  host::compose_screen(s.cells, {5, 5, false}, "", f);
  EXPECT_EQ(attr_at(f, 5, 5), 0x1F) << "a hidden pointer is not drawn";
  host::compose_screen(s.cells, {80, 25, true}, "", f);  // outside: nothing drawn, nothing overrun
  for (int i = 0; i < 80 * 25; ++i) ASSERT_EQ(f[i] >> 8, 0x1F);
}

TEST(ScreenImage, NoticeCoversTheFootRowInReverseAndVideoMemoryIsUntouched) {
  Screen s;
  uint8_t before[sizeof s.cells];
  std::memcpy(before, s.cells, sizeof before);
  host::ScreenImage f;
  host::compose_screen(s.cells, {}, "MIDI link lost\x01", f);
  EXPECT_EQ(char_at(f, 0, 24), ' ');
  EXPECT_EQ(char_at(f, 1, 24), 'M');
  EXPECT_EQ(char_at(f, 15, 24), '?') << "control bytes are not sent to the terminal";
  EXPECT_EQ(char_at(f, 79, 24), ' ');
  for (int col = 0; col < 80; ++col) EXPECT_EQ(attr_at(f, col, 24), 0x70);
  EXPECT_EQ(attr_at(f, 0, 23), 0x1F);
  EXPECT_EQ(std::memcmp(before, s.cells, sizeof before), 0);
  host::compose_screen(s.cells, {}, std::string(200, 'x'), f);  // longer than the row: cut
  EXPECT_EQ(attr_at(f, 0, 23), 0x1F);
}

TEST(ScreenImage, MonochromeLooks) {
  const struct {
    uint8_t attr;
    bool reverse, bold, underline, blink, blank;
  } cases[] = {
      {0x07, false, false, false, false, false}, {0x0F, false, true, false, false, false},
      {0x70, true, false, false, false, false},  {0x78, true, true, false, false, false},
      {0x01, false, false, true, false, false},  {0x87, false, false, false, true, false},
      {0x00, false, false, false, false, true},  {0x1F, false, true, false, false, false},
      {0x30, true, false, false, false, false},
  };
  for (const auto& c : cases) {
    const host::MonoLook l = host::mono_look(c.attr);
    EXPECT_EQ(l.reverse, c.reverse) << int(c.attr);
    EXPECT_EQ(l.bold, c.bold) << int(c.attr);
    EXPECT_EQ(l.underline, c.underline) << int(c.attr);
    EXPECT_EQ(l.blink, c.blink) << int(c.attr);
    EXPECT_EQ(l.blank, c.blank) << int(c.attr);
  }
}

TEST(ScreenImage, SmallTerminalNoticeFitsAnyWidth) {
  const auto one = host::small_terminal_lines(79, 25);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], "SYXBOX needs a terminal of at least 80 x 25; this one is 79 x 25");
  for (int cols : {1, 5, 20, 40}) {
    std::string joined;
    for (const auto& line : host::small_terminal_lines(cols, 10)) {
      EXPECT_LE(line.size(), static_cast<size_t>(cols));
      joined += line;
    }
    EXPECT_NE(joined.find("10"), std::string::npos) << cols;
  }
}

}  // namespace
