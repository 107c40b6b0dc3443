// The real binary in a real terminal: the terminal's interrupt and suspend keys, and keys
// typed while the screen is too small to show the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/tmux.h"

namespace {

const std::string kBinary = SYXBOX_BINARY;

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

constexpr const char* kMenuItem = "GET  PATCH FROM SYNTH TEMP AREA";

bool shows(e2e::Tmux& t, const std::string& text) { return t.capture().find(text) != std::string::npos; }

// The first child of a process, or -1.
int child_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = -1;
  return in >> child ? child : -1;
}

void expect_terminal_given_back(e2e::Tmux& t) {
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_button_flag}#{mouse_sgr_flag}"), "00");
}

TEST(InterruptKeysE2e, CtrlCEndsTheProgramAsSigintDoes) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi sim"));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  ASSERT_TRUE(t.send_keys({"Down", "C-c"}));
  EXPECT_EQ(t.wait_exit(), 130);
  expect_terminal_given_back(t);
  EXPECT_FALSE(shows(t, kMenuItem));
}

// Under a shell with job control, as a user runs it: Ctrl-Z gives the shell its screen
// back with no mouse reports, and fg brings the whole screen back as it was.
TEST(InterruptKeysE2e, CtrlZSuspendsWithTheTerminalGivenBackAndFgRedrawsTheScreen) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start("PS1='ready$ ' bash --norc --noprofile -i"));
  ASSERT_TRUE(t.wait_for("ready$")) << t.capture();
  ASSERT_TRUE(t.send_keys({e2e::sh_quote(kBinary) + " --midi sim", "Enter"}));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  ASSERT_TRUE(t.send_keys({"Down"}));
  const std::string menu = t.capture();

  ASSERT_TRUE(t.send_keys({"C-z"}));
  ASSERT_TRUE(t.wait_for("Stopped")) << t.capture();
  expect_terminal_given_back(t);
  EXPECT_EQ(t.format("#{cursor_flag}"), "1");
  EXPECT_FALSE(shows(t, kMenuItem));

  ASSERT_TRUE(t.send_keys({"fg", "Enter"}));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  for (int tries = 0; tries < 50 && t.capture() != menu; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(t.capture(), menu);  // every cell, not only those changed since
  EXPECT_EQ(t.format("#{alternate_on}#{mouse_button_flag}#{mouse_sgr_flag}"), "111");

  // A SIGTSTP from outside suspends the same way.
  const int program = child_of(t.command_pid());
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  for (int tries = 0; tries < 100 && t.format("#{alternate_on}") != "0"; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  expect_terminal_given_back(t);
  ASSERT_TRUE(t.send_keys({"fg", "Enter"}));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();

  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for("ready$")) << t.capture();
  expect_terminal_given_back(t);
}

// What is typed while the "too small" notice hides the screen cannot be meant for it: an
// Esc then must not end the program unseen.
TEST(InterruptKeysE2e, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi sim", 70, 20));
  ASSERT_TRUE(t.wait_for("needs a terminal of at least 80 x 25")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(t.resize(80, 25));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  ASSERT_TRUE(t.send_keys({"C-c"}));  // still running; the interrupt key works as ever
  EXPECT_EQ(t.wait_exit(), 130);
}

}  // namespace
