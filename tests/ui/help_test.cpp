// The help viewer: its pages, paging, the ways out and the screen it gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "rig/rig.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/mouse.h"
#include "ui/pointer_script.h"

namespace {

using namespace syxbox;
using machine::Halt;
using uitest::UserScript;

// Text of the page's inner window at (column, row), 1-based inside (7, 3)-(73, 21).
std::string page_text(rig::Rig& r, int column, int row, int n) { return r.text(5 + column, 1 + row, n); }
int len(const char* text) { return static_cast<int>(std::strlen(text)); }

bool page_1_up(rig::Rig& r) { return page_text(r, 5, 19, 18) == "Page Down For More"; }
bool page_2_up(rig::Rig& r) { return page_text(r, 5, 19, 11) == std::string("Page Up") + std::string(4, ' '); }

void patterned_screen() {
  uint8_t* v = pc::video_memory(pc::kColourVideoSegment);
  for (size_t i = 0; i < pc::kVideoBytes; ++i) v[i] = static_cast<uint8_t>(i * 13 + 1);
}

TEST(HelpPages, TextsStandWhereTheyBelongWithTheirBlanks) {
  rig::Rig r;
  const Halt h = r.run([] { show_help(2); });
  ASSERT_EQ(h.reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(page_text(r, 3, 1, len("   Move cursor across screen to change notes and velocity   ")),
            "   Move cursor across screen to change notes and velocity   ");
  EXPECT_EQ(page_text(r, 3, 2, len("           Press Corresponding Mouse Buttons : ")),
            "           Press Corresponding Mouse Buttons : ");
  EXPECT_EQ(page_text(r, 3, 6, len("           -< Get Patch From Synth Temp Area >-   ")),
            "           -< Get Patch From Synth Temp Area >-   ");
  EXPECT_EQ(page_text(r, 3, 14, len("from the D-50's bank area and transfered to PC memory")),
            "from the D-50's bank area and transfered to PC memory");
  EXPECT_EQ(page_text(r, 45, 19, len("[XX] EXIT HELP")), "[XX] EXIT HELP");
  EXPECT_EQ(r.text(50, 20, 4), "[XX]");  // the mark's cells, 0-based
  EXPECT_TRUE(page_1_up(r));
  // The frame: columns 6-74, rows 2-23, its bottom border below the main screen's frame
  // (rows 1-22), not laid over that frame's bottom border.
  EXPECT_EQ(static_cast<uint8_t>(r.ch(5, 1)), 0xDA);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(5, 22)), 0xC0);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(73, 22)), 0xD9);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(73, 21)), 0xB3);
  EXPECT_EQ(r.text(6, 21, 67), std::string(67, ' '));  // the page's last row, inside the box
}

TEST(HelpPages, PageTwoIncludingTheLongestLineAndTheBackslashes) {
  rig::Rig r;
  UserScript(r).ext(uitest::kPgDn);
  r.run([] { show_help(2); });
  EXPECT_EQ(page_text(r, 3, 15, len("and send to Synth's temporary area. You must first load the  ")),
            "and send to Synth's temporary area. You must first load the  ");
  EXPECT_EQ(page_text(r, 3, 15 + 1, len("bank from the diskfiles area ")), "bank from the diskfiles area ");
  EXPECT_EQ(page_text(r, 3, 17, len("    To change Interrupt Level type Syxbox \\level    ")),
            "    To change Interrupt Level type Syxbox \\level    ");
  EXPECT_EQ(page_text(r, 3, 18, len("ie... type Syxbox \\7 to change to INT 7    ")),
            "ie... type Syxbox \\7 to change to INT 7    ");
  EXPECT_EQ(page_text(r, 45, 19, len("[XX] EXIT HELP")), "[XX] EXIT HELP");
  EXPECT_EQ(page_text(r, 15, 19, 24), " A key stops a transfer ");  // between the two marks
  EXPECT_TRUE(page_2_up(r));
  EXPECT_EQ(page_text(r, 3, 1, len(" ")), " ");        // page 1's text is gone
  EXPECT_EQ(static_cast<uint8_t>(r.ch(73, 2)), 0xB3);  // the right border is intact
}

struct PagingCase {
  const char* name;
  std::vector<uint8_t> scans;
  int page;
};

TEST(HelpPaging, PgDnAlwaysDrawsPageTwoAndPgUpPageOne) {
  const PagingCase cases[] = {
      {"nothing pressed", {}, 1},
      {"PgDn", {uitest::kPgDn}, 2},
      {"PgDn on page 2", {uitest::kPgDn, uitest::kPgDn}, 2},
      {"PgDn then PgUp", {uitest::kPgDn, uitest::kPgUp}, 1},
      {"PgUp on page 1", {uitest::kPgUp}, 1},
      {"other extended keys ignored", {uitest::kPgDn, uitest::kDown, 59}, 2},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript s(r);
    for (uint8_t scan : c.scans) s.ext(scan);
    s.key(13).key('a');  // ordinary keys do nothing
    const Halt h = r.run([] { show_help(2); });
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
    EXPECT_TRUE(c.page == 1 ? page_1_up(r) : page_2_up(r));
  }
}

TEST(HelpColours, GreenOnBlackOrWhiteOnMonochrome) {
  struct Case {
    int video_mode;
    uint8_t attr;
  } cases[] = {{2, 0x02}, {3, 0x0F}};
  for (const auto& c : cases) {
    for (bool second_page : {false, true}) {
      rig::Rig r;
      if (second_page) UserScript(r).ext(uitest::kPgDn);
      r.run([&] { show_help(c.video_mode); });
      SCOPED_TRACE(c.video_mode);
      EXPECT_EQ(r.attr(5, 1), c.attr);    // frame
      EXPECT_EQ(r.attr(50, 20), c.attr);  // the mark
      EXPECT_EQ(r.attr(40, 10), c.attr);  // inner window
    }
  }
}

struct LeaveCase {
  const char* name;
  bool page_2;
  int x, y;
  uint8_t buttons;  // 0: leave with Esc instead
  bool leaves;
};

TEST(HelpLeaving, EscOrALeftClickOnTheMarkGiveTheScreenBackExactly) {
  const LeaveCase cases[] = {
      {"Esc on page 1", false, 0, 0, 0, true},
      {"Esc on page 2", true, 0, 0, 0, true},
      {"left on the mark's first pixel", false, 400, 160, 1, true},
      {"left on the mark's last pixel", true, 440, 160, 1, true},
      {"left one pixel past the mark", false, 441, 160, 1, false},
      {"left on XIT HELP", false, 460, 160, 1, false},
      {"left one pixel row lower, same cell", false, 410, 161, 1, false},
      {"right button on the mark", false, 410, 160, 2, false},
      {"both buttons on the mark", false, 410, 160, 3, false},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    UserScript s(r);
    if (c.page_2) s.ext(uitest::kPgDn);
    if (c.buttons) s.pointer(c.x, c.y, c.buttons);
    else s.key(27);
    std::vector<uint8_t> before;
    TextWindow window{};
    uint8_t attr = 0;
    int hides_before = 0, hides_after = 0;
    const Halt h = r.run([&] {
      patterned_screen();
      set_text_window(17, 5, 62, 14);
      set_text_attr(0x4E);
      mouse_show();
      before = uitest::video_copy(r);
      hides_before = r.pc->mouse().hide_count;
      show_help(2);
      hides_after = r.pc->mouse().hide_count;
      window = text_window();
      attr = text_attr();
    });
    SCOPED_TRACE(c.name);
    if (!c.leaves) {
      EXPECT_EQ(h.reason, Halt::Reason::InputExhausted);
      continue;
    }
    EXPECT_EQ(h.reason, Halt::Reason::Returned);
    EXPECT_EQ(uitest::video_copy(r), before);
    EXPECT_EQ(window.x1, 1);
    EXPECT_EQ(window.y1, 1);
    EXPECT_EQ(window.x2, 80);
    EXPECT_EQ(window.y2, 25);
    EXPECT_EQ(attr, 0x1F);
    EXPECT_EQ(hides_after, hides_before);
  }
}

TEST(HelpLeaving, CallerPrintsToTheFullScreenInWhiteOnBlueAfterwards) {
  rig::Rig r;
  UserScript(r).key(27);
  r.run([] {
    set_text_window(30, 10, 40, 12);
    set_text_attr(0x07);
    show_help(2);
    print_formatted("after");
  });
  EXPECT_EQ(r.text(0, 0, 5), "after");
  EXPECT_EQ(r.attr(0, 0), 0x1F);
}

}  // namespace
