// The mouse driver: its functions on their registers, the hide counter, the limits the
// pointer is held to, the releases it counts, one change a poll; and its absence.
#include "machine/mouse_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/pc.h"
#include "rig/rig.h"

namespace {

using machine::MouseDriver;

pc::Regs call(MouseDriver& m, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  m.service(r);
  return r;
}

machine::InputEvent moved(int x, int y, uint8_t buttons) {
  machine::InputEvent e;
  e.kind = machine::InputEvent::Kind::Mouse;
  e.x = x;
  e.y = y;
  e.buttons = buttons;
  return e;
}

TEST(MouseDriver, ResetAnswersInstalledWithTwoButtonsAndCentresThePointer) {
  MouseDriver m;
  m.hide_count = 0;
  call(m, 4, 10, 10);
  call(m, 7, 100, 200);
  const pc::Regs r = call(m, 0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(m.hide_count, -1);
  EXPECT_EQ(m.x, 320);
  EXPECT_EQ(m.y, 100);
  EXPECT_EQ(m.x_min, 0);
  EXPECT_EQ(m.x_max, 639);
}

TEST(MouseDriver, HideCounterShowsThePointerOnlyAtZero) {
  struct Case {
    const char* name;
    std::vector<uint16_t> calls;
    int count;
  };
  const Case cases[] = {
      {"after reset", {0}, -1},
      {"shown", {0, 1}, 0},
      {"a second show changes nothing", {0, 1, 1}, 0},
      {"two hides need two shows", {0, 1, 2, 2, 1}, -1},
      {"hidden below reset's level", {0, 2}, -2},
  };
  for (const Case& c : cases) {
    MouseDriver m;
    for (uint16_t fn : c.calls) call(m, fn);
    EXPECT_EQ(m.hide_count, c.count) << c.name;
    EXPECT_EQ(m.pointer_shown(), c.count == 0) << c.name;
  }
}

TEST(MouseDriver, LimitsTakeEitherOrderAndHoldThePointer) {
  struct Case {
    const char* name;
    uint16_t fn, cx, dx;
    int x, y;  // from 320, 100
  };
  const Case cases[] = {
      {"x limits below the pointer", 7, 0, 200, 200, 100},
      {"x limits given high first", 7, 600, 400, 400, 100},
      {"y limits above the pointer", 8, 150, 192, 320, 150},
      {"y limits given high first", 8, 50, 0, 320, 50},
  };
  for (const Case& c : cases) {
    MouseDriver m;
    call(m, c.fn, c.cx, c.dx);
    EXPECT_EQ(m.x, c.x) << c.name;
    EXPECT_EQ(m.y, c.y) << c.name;
    call(m, 4, 1000, 1000);  // a move past the limits stops at them
    EXPECT_EQ(m.x, c.fn == 7 ? std::max(c.cx, c.dx) : 639) << c.name;
    EXPECT_EQ(m.y, c.fn == 8 ? std::max(c.cx, c.dx) : 199) << c.name;
  }
}

TEST(MouseDriver, EachPositionPollTakesOneChangeAndReleasesAreCountedUntilAsked) {
  MouseDriver m;
  m.take(moved(80, 40, 1));
  m.take(moved(88, 48, 0));
  m.take(moved(96, 56, 1));
  m.take(moved(96, 56, 0));
  std::vector<uint16_t> buttons;
  for (int i = 0; i < 5; ++i) buttons.push_back(call(m, 3).bx);
  EXPECT_EQ(buttons, (std::vector<uint16_t>{1, 0, 1, 0, 0}));
  pc::Regs r = call(m, 6);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 96);
  EXPECT_EQ(r.dx, 56);
  r = call(m, 6);
  EXPECT_EQ(r.bx, 0) << "asking clears the count";
}

TEST(MouseDriver, NotInstalledLeavesRegistersAndTakesNoEvents) {
  MouseDriver m;
  m.installed = false;
  m.take(moved(80, 40, 1));
  EXPECT_TRUE(m.pending.empty());
  pc::Regs r;
  r.ax = 6;
  r.bx = 7;
  m.service(r);
  EXPECT_EQ(r.ax, 6);
  EXPECT_EQ(r.bx, 7);
  EXPECT_FALSE(m.pointer_shown());
}

// ---- On the machine: interrupt 33h from the terminal's events.

TEST(MouseDriverOnTheMachine, EachPollSeesAtMostOneChange) {
  rig::Rig r;
  r.term.mouse(80, 40, 1);
  r.term.mouse(80, 40, 0);
  std::vector<int> seen;
  r.run([&] {
    pc::Regs regs;
    pc::int86(0x33, regs);  // reset
    for (int i = 0; i < 3; ++i) {
      regs.ax = 3;
      pc::int86(0x33, regs);
      seen.push_back(regs.bx);
    }
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 0}));
}

TEST(MouseDriverOnTheMachine, NoDriverLeavesRegistersUntouched) {
  rig::Rig r({.mouse = false});
  r.run([] {
    pc::Regs regs;
    regs.ax = 6;
    regs.bx = 0;
    pc::int86(0x33, regs);
    EXPECT_EQ(regs.ax, 6);
    regs.ax = 0;
    pc::int86(0x33, regs);
    EXPECT_EQ(regs.ax, 0);
  });
}

}  // namespace
