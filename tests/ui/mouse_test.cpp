#include "ui/mouse.h"

#include <gtest/gtest.h>

#include "rig/rig.h"
#include "rig/run_returns.h"

namespace syxbox {
namespace {

TEST(Mouse, ResetReportsTheDriverAndItsAbsence) {
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "driver" : "no driver");
    rig::Options o;
    o.mouse = installed;
    rig::Rig r(o);
    run_returns(r, [&] { EXPECT_EQ(mouse_reset(), installed ? 0xFFFF : 0); });
  }
}

TEST(Mouse, WithoutADriverReadingsMatchNoButton) {
  rig::Options o;
  o.mouse = false;
  rig::Rig r(o);
  run_returns(r, [] {
    ASSERT_EQ(mouse_reset(), 0);
    // The registers come back as they went in; the function numbers must not read as buttons.
    mouse_set_position(320, 100);
    EXPECT_EQ(mouse_buttons(), 0);
    int buttons = -1, x = -1, y = -1;
    mouse_status(buttons, x, y);
    EXPECT_EQ(buttons, 0);
    mouse_show();
    mouse_hide();
    mouse_x_range(0, 639);
    EXPECT_EQ(mouse_buttons(), 0);
  });
}

TEST(Mouse, PointerInTheBottomRightCellReadsAsCell79And24) {
  rig::Rig r;
  run_returns(r, [] {
    mouse_reset();
    mouse_x_range(0, 639);
    mouse_y_range(0, 192);
    mouse_set_position(700, 300);  // beyond the limits: held at their ends
    int buttons = -1, x = 0, y = 0;
    mouse_status(buttons, x, y);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 192);
    EXPECT_EQ(x / 8, 79);
    EXPECT_EQ(y / 8, 24);
  });
  EXPECT_EQ(r.pc->mouse().x_max, 639);
  EXPECT_EQ(r.pc->mouse().y_max, 192);
}

TEST(Mouse, ButtonStatesPassThroughWhole) {
  rig::Rig r;
  r.term.mouse(320, 100, 1);
  r.term.mouse(320, 100, 3);
  r.term.mouse(320, 100, 2);
  r.term.mouse(320, 100, 0);
  run_returns(r, [] {
    mouse_reset();
    for (const int expected : {1, 3, 2, 0}) {
      int buttons = -1, x = 0, y = 0;
      mouse_status(buttons, x, y);  // takes in one change
      EXPECT_EQ(buttons, expected);
      EXPECT_EQ(mouse_buttons(), expected);
    }
  });
}

TEST(Mouse, ShowAndHideFollowTheDriverCount) {
  rig::Rig r;
  run_returns(r, [&] {
    mouse_reset();
    mouse_show();
    EXPECT_EQ(r.pc->mouse().hide_count, 0);
    mouse_show();  // already shown: nothing changes
    mouse_hide();
    EXPECT_EQ(r.pc->mouse().hide_count, -1);
    mouse_show();
    EXPECT_EQ(r.pc->mouse().hide_count, 0);
  });
}

TEST(Cursor, HideIsInvisibleAndShowThenShapeGivesLines2To5) {
  rig::Rig r;
  run_returns(r, [&] {
    cursor_hide();
    EXPECT_TRUE(r.pc->video_memory().cursor_hidden());
    cursor_show();
    EXPECT_FALSE(r.pc->video_memory().cursor_hidden());
    cursor_shape(2, 5);
    EXPECT_EQ(r.pc->video_memory().cursor_start, 2);
    EXPECT_EQ(r.pc->video_memory().cursor_end, 5);
    cursor_hide();
    EXPECT_TRUE(r.pc->video_memory().cursor_hidden());
  });
}

}  // namespace
}  // namespace syxbox
