// The real binary's main menu in a real terminal: help on F1 and on its label, paging,
// and EXIT giving the terminal back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"

namespace {

const std::string kBinary = SYXBOX_BINARY;

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

constexpr const char* kMenuItem = "GET  PATCH FROM SYNTH TEMP AREA";
constexpr const char* kPage1 = "Page Down For More";
constexpr const char* kPage2 = "Pick Patch From Bank";

// An SGR mouse report of the left button at a 1-based cell: press, then release.
bool click(e2e::Tmux& t, int col, int row) {
  const std::string at = std::to_string(col) + ";" + std::to_string(row);
  const std::string press = "\x1b[<0;" + at + "M", release = "\x1b[<0;" + at + "m";
  return t.send_hex(std::vector<uint8_t>(press.begin(), press.end())) &&
         t.send_hex(std::vector<uint8_t>(release.begin(), release.end()));
}

bool shows(e2e::Tmux& t, const std::string& text) { return t.capture().find(text) != std::string::npos; }

void start_menu(e2e::Tmux& t) {
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi sim"));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
}

bool mouse_report(e2e::Tmux& t, int code, int col, int row, char final_char) {
  const std::string r =
      "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) + final_char;
  return t.send_hex(std::vector<uint8_t>(r.begin(), r.end()));
}

// The program reads its input in order: once F1's help shows, the clicks before it were
// taken and had not ended the program.
void expect_still_in_menu(e2e::Tmux& t) {
  ASSERT_TRUE(t.send_keys({"F1"}));
  ASSERT_TRUE(t.wait_for(kPage1)) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
}

constexpr int kItemCol = 30, kGetPatchRow = 7, kExitRow = 13;  // 1-based cells

TEST(MenuE2e, ClickSelectsAndASecondClickOnTheSameItemChooses) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  start_menu(t);
  ASSERT_TRUE(click(t, kItemCol, kExitRow));
  expect_still_in_menu(t);
  // A click elsewhere with no motion reported in between selects there, it does not
  // choose EXIT.
  ASSERT_TRUE(click(t, kItemCol, kGetPatchRow));
  expect_still_in_menu(t);
  ASSERT_TRUE(click(t, kItemCol, kExitRow));
  expect_still_in_menu(t);
  ASSERT_TRUE(click(t, kItemCol, kExitRow));
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(MenuE2e, DragMovesTheBarAndAClickWhereItWasReleasedChooses) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  start_menu(t);
  ASSERT_TRUE(mouse_report(t, 0, kItemCol, kGetPatchRow, 'M'));
  for (int row = kGetPatchRow + 1; row <= kExitRow; ++row) ASSERT_TRUE(mouse_report(t, 32, kItemCol, row, 'M'));
  ASSERT_TRUE(mouse_report(t, 0, kItemCol, kExitRow, 'm'));
  expect_still_in_menu(t);
  ASSERT_TRUE(click(t, kItemCol, kExitRow));
  EXPECT_EQ(t.wait_exit(), 0);
}

// A press held on " [ESC EXIT]" inside a list opened from another ends that one list: the
// list under it waits for a press of its own.
TEST(MenuE2e, ExitLabelInsideAListEndsOnlyThatList) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // from the main menu to the list
    const char* list_shows;         // seen once the list is up
    int hold_ms;
    const char* back_in;  // what shows after the click, and the program still runs
  };
  const Case cases[] = {
      {"DISK FILES, 30 ms", {"Down", "Down", "Down", "Down", "Enter"}, "BULK Load From Disk", 30, kMenuItem},
      {"DISK FILES, 400 ms", {"Down", "Down", "Down", "Down", "Enter"}, "BULK Load From Disk", 400, kMenuItem},
      {"DISK DIRECTORY submenu, 150 ms",
       {"Down", "Down", "Down", "Down", "Enter", "Down", "Down", "Down", "Down", "Enter"},
       "Make New Directory",
       150,
       "BULK Load From Disk"},
      {"directory browser, 150 ms",
       {"Down", "Down", "Down", "Down", "Enter", "Down", "Down", "Down", "Down", "Enter", "Enter"},
       " PATH = ",
       150,
       "Make New Directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Tmux t;
    start_menu(t);
    for (const auto& k : c.keys) ASSERT_TRUE(t.send_keys({k}));
    ASSERT_TRUE(t.wait_for(c.list_shows)) << t.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last key taken
    ASSERT_TRUE(mouse_report(t, 0, 72, 23, 'M'));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.hold_ms));
    ASSERT_TRUE(mouse_report(t, 0, 72, 23, 'm'));
    ASSERT_TRUE(t.wait_for(c.back_in)) << t.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(t.wait_exit(0), -1) << "the program ended";
    ASSERT_TRUE(t.send_keys({"C-c"}));
    EXPECT_EQ(t.wait_exit(), 130);
  }
}

TEST(MenuE2e, HelpPagesTurnAndEscGivesTheMenuBack) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  start_menu(t);
  EXPECT_TRUE(shows(t, "SYXBOX  Version 1.0")) << t.capture();
  EXPECT_TRUE(shows(t, "[F1 HELP]"));
  const std::string menu = t.capture();

  ASSERT_TRUE(t.send_keys({"F1"}));
  ASSERT_TRUE(t.wait_for(kPage1)) << t.capture();
  EXPECT_TRUE(shows(t, "[XX] EXIT HELP"));
  EXPECT_FALSE(shows(t, kMenuItem));

  ASSERT_TRUE(t.send_keys({"PageDown"}));
  ASSERT_TRUE(t.wait_for(kPage2)) << t.capture();
  EXPECT_FALSE(shows(t, kPage1));

  ASSERT_TRUE(t.send_keys({"PageUp"}));
  ASSERT_TRUE(t.wait_for(kPage1)) << t.capture();
  EXPECT_FALSE(shows(t, kPage2));

  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  EXPECT_FALSE(shows(t, "[XX] EXIT HELP"));
  EXPECT_EQ(t.capture(), menu);
}

TEST(MenuE2e, ClickOnTheHelpLabelOpensHelpAndTheMarkClosesIt) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  start_menu(t);
  ASSERT_TRUE(click(t, 14, 23)) << "on \" [F1 HELP]\"";
  ASSERT_TRUE(t.wait_for(kPage1)) << t.capture();
  ASSERT_TRUE(click(t, 52, 21)) << "on \"[XX]\"";
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  EXPECT_FALSE(shows(t, "[XX] EXIT HELP"));
}

TEST(MenuE2e, ExitItemEndsWithStatusZeroAndTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  start_menu(t);
  ASSERT_TRUE(t.send_keys({"Down", "Down", "Down", "Down", "Down", "Down", "Enter"}));
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_button_flag}#{mouse_sgr_flag}"), "00");
  EXPECT_FALSE(shows(t, kMenuItem));
}

}  // namespace
