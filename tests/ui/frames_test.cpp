// Frames, popups and the highlight bar: the cells they touch and the ones they must not.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/pc.h"
#include "rig/rig.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/pointer_script.h"

namespace {

using namespace syxbox;

uint8_t cell_char(rig::Rig& r, int col, int row) { return static_cast<uint8_t>(r.ch(col, row)); }

// Every cell a known character and attribute, so any stray write shows.
void fill_screen(uint8_t ch = 'x', uint8_t attr = 0x4E) {
  uint8_t* v = pc::video_memory(pc::kColourVideoSegment);
  for (size_t i = 0; i < pc::kVideoBytes; i += 2) {
    v[i] = ch;
    v[i + 1] = attr;
  }
}

struct StyleCase {
  int style;
  uint8_t h, v, tl, tr, br, bl;
};

TEST(FramesOpenFrame, BothStylesDrawTheirCornersAndEdgesAndStopAboveTheLastRow) {
  const StyleCase cases[] = {
      {1, 0xC4, 0xB3, 0xDA, 0xBF, 0xD9, 0xC0},
      {2, 0xCD, 0xBA, 0xC9, 0xBB, 0xBC, 0xC8},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    TextWindow inner{};
    r.run([&] {
      fill_screen();
      set_text_attr(0x1F);
      open_frame(16, 4, 63, 16, c.style);
      inner = text_window();
    });
    SCOPED_TRACE(c.style);
    // 0-based: columns 15-62, rows 3-14 framed; row 15 (the window's last) untouched.
    EXPECT_EQ(cell_char(r, 15, 3), c.tl);
    EXPECT_EQ(cell_char(r, 62, 3), c.tr);
    EXPECT_EQ(cell_char(r, 15, 14), c.bl);
    EXPECT_EQ(cell_char(r, 62, 14), c.br);
    EXPECT_EQ(cell_char(r, 40, 3), c.h);
    EXPECT_EQ(cell_char(r, 40, 14), c.h);
    EXPECT_EQ(cell_char(r, 15, 9), c.v);
    EXPECT_EQ(cell_char(r, 62, 9), c.v);
    EXPECT_EQ(r.attr(15, 3), 0x1F);
    EXPECT_EQ(r.text(15, 15, 48), std::string(48, 'x'));
    EXPECT_EQ(r.attr(15, 15), 0x4E);
    EXPECT_EQ(r.ch(14, 9), 'x');
    EXPECT_EQ(r.ch(63, 9), 'x');
    EXPECT_EQ(inner.x1, 17);
    EXPECT_EQ(inner.y1, 5);
    EXPECT_EQ(inner.x2, 62);
    EXPECT_EQ(inner.y2, 14);
    EXPECT_EQ(r.text(16, 4, 46), std::string(46, ' '));
    EXPECT_EQ(r.text(16, 13, 46), std::string(46, ' '));
  }
}

TEST(FramesDrawFrame, BorderInColumn80OfTheFullScreenDoesNotScroll) {
  rig::Rig r;
  r.run([] {
    fill_screen();
    pc::video_memory(pc::kColourVideoSegment)[(23 * 80 + 5) * 2] = 'M';  // row 24 marker
    draw_frame(1, 1, 80, 23, 1);
  });
  EXPECT_EQ(cell_char(r, 0, 0), 0xDA);
  EXPECT_EQ(cell_char(r, 79, 0), 0xBF);
  EXPECT_EQ(cell_char(r, 79, 11), 0xB3);
  EXPECT_EQ(cell_char(r, 0, 21), 0xC0);
  EXPECT_EQ(cell_char(r, 79, 21), 0xD9);
  EXPECT_EQ(r.row_text(22), std::string(80, 'x'));
  EXPECT_EQ(r.ch(5, 23), 'M');
  EXPECT_EQ(r.ch(40, 11), 'x');  // inside: not cleared by draw_frame
}

TEST(FramesDrawFrame, FrameIsRelativeToTheActiveWindow) {
  rig::Rig r;
  r.run([] {
    fill_screen();
    set_text_window(11, 6, 30, 12);
    draw_frame(100, 100, 119, 106, 2);  // only the differences count
  });
  EXPECT_EQ(cell_char(r, 10, 5), 0xC9);
  EXPECT_EQ(cell_char(r, 29, 10), 0xBC);
  EXPECT_EQ(r.ch(10, 11), 'x');
}

TEST(FramesOpenFrame, StyleZeroDrawsNoFrameButStillClearsTheInnerWindow) {
  rig::Rig r;
  TextWindow inner{};
  r.run([&] {
    fill_screen();
    set_text_attr(0x30);
    open_frame(16, 4, 63, 16, 0);
    inner = text_window();
  });
  EXPECT_EQ(r.text(15, 3, 48), std::string(48, 'x'));
  EXPECT_EQ(r.ch(15, 9), 'x');
  EXPECT_EQ(r.ch(62, 9), 'x');
  EXPECT_EQ(r.ch(40, 14), 'x');
  EXPECT_EQ(inner.x1, 17);
  EXPECT_EQ(inner.y2, 14);
  EXPECT_EQ(r.ch(16, 4), ' ');
  EXPECT_EQ(r.attr(16, 4), 0x30);
}

struct PopupCase {
  const char* name;
  int fg, bg, video_mode;
  uint8_t expected_attr;
};

TEST(FramesPopup, ColoursAndTheMonochromeRule) {
  const PopupCase cases[] = {
      {"colour green on black", 2, 0, 2, 0x02},
      {"monochrome forces white on black", 2, 0, 3, 0x0F},
      {"colour white on blue", 15, 1, 2, 0x1F},
      {"background keeps only three bits", 15, 11, 2, 0x3F},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    uint8_t save[kPopupSaveBytes];
    TextWindow inner{};
    uint8_t attr_open = 0, attr_closed = 0;
    r.run([&] {
      fill_screen();
      open_popup(c.fg, c.bg, save, c.video_mode);
      inner = text_window();
      attr_open = text_attr();
      close_popup(c.fg, c.bg, save, c.video_mode);
      attr_closed = text_attr();
    });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attr_open, c.expected_attr);
    EXPECT_EQ(attr_closed, c.expected_attr);
    EXPECT_EQ(inner.x1, 17);
    EXPECT_EQ(inner.y1, 5);
    EXPECT_EQ(inner.x2, 62);
    EXPECT_EQ(inner.y2, 14);
  }
}

TEST(FramesPopup, OpenDrawsInTheGivenColoursAndCloseGivesTheScreenBackExactly) {
  rig::Rig r;
  uint8_t save[kPopupSaveBytes + 16];
  std::memset(save, 0xAA, sizeof save);
  std::vector<uint8_t> before, during, after;
  TextWindow closed{};
  int hides_before = 0, hides_after = 0;
  r.run([&] {
    uint8_t* v = pc::video_memory(pc::kColourVideoSegment);
    for (size_t i = 0; i < pc::kVideoBytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    before = uitest::video_copy(r);
    hides_before = r.pc->mouse().hide_count;
    set_text_window(2, 2, 10, 10);
    open_popup(2, 0, save, 2);
    print_formatted("inside the popup");
    during = uitest::video_copy(r);
    close_popup(15, 1, save, 2);
    closed = text_window();
    after = uitest::video_copy(r);
    hides_after = r.pc->mouse().hide_count;
  });
  EXPECT_EQ(during[(3 * 80 + 15) * 2], 0xDA);
  EXPECT_EQ(during[(3 * 80 + 15) * 2 + 1], 0x02);
  EXPECT_EQ(after, before);
  EXPECT_EQ(save[kPopupSaveBytes], 0xAA);  // the save takes 48 x 13 cells, no more
  EXPECT_EQ(closed.x1, 1);
  EXPECT_EQ(closed.y1, 1);
  EXPECT_EQ(closed.x2, 80);
  EXPECT_EQ(closed.y2, 25);
  EXPECT_EQ(hides_after, hides_before);
}

struct BarCase {
  const char* name;
  int row, col, width;
  int first_cell, cells;  // linear 0-based cells expected to change
};

TEST(FramesPaintBar, WritesOnlyTheAttributesOfItsCells) {
  const BarCase cases[] = {
      {"one row", 6, 22, 35, 6 * 80 + 22, 35},
      {"single cell", 0, 0, 1, 0, 1},
      {"past column 79 runs into the next row", 6, 62, 35, 6 * 80 + 62, 35},
      {"at the screen's end stops inside video memory", 24, 70, 35, 24 * 80 + 70, 10},
      {"zero width", 3, 3, 0, 0, 0},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    std::vector<uint8_t> before, after;
    int hides_before = 0, hides_after = 0;
    r.run([&] {
      fill_screen('t', 0x1F);
      before = uitest::video_copy(r);
      hides_before = r.pc->mouse().hide_count;
      paint_bar(c.row, c.col, c.width, 0x71, 2);
      hides_after = r.pc->mouse().hide_count;
      after = uitest::video_copy(r);
    });
    SCOPED_TRACE(c.name);
    for (int cell = 0; cell < 2000; ++cell) {
      const bool in_bar = cell >= c.first_cell && cell < c.first_cell + c.cells;
      EXPECT_EQ(after[cell * 2], 't') << cell;
      EXPECT_EQ(after[cell * 2 + 1], in_bar ? 0x71 : 0x1F) << cell;
    }
    EXPECT_EQ(hides_after, hides_before);
  }
}

TEST(FramesPaintBar, MonochromeWritesTheSameCells) {
  rig::Rig r;
  r.run([] {
    fill_screen('t', 0x0F);
    paint_bar(2, 1, 18, 0x70, 3);
  });
  EXPECT_EQ(r.attr(1, 2), 0x70);
  EXPECT_EQ(r.attr(18, 2), 0x70);
  EXPECT_EQ(r.attr(19, 2), 0x0F);
  EXPECT_EQ(r.ch(1, 2), 't');
}

}  // namespace
