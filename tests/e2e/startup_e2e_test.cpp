// The real binary at its start and its ends, as a user meets them.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/tmux.h"

namespace {

const std::string kBinary = SYXBOX_BINARY;

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

TEST(StartupE2e, RefusedLevelIsEchoedAndEndsAsAUsageErrorWithoutATerminal) {
  for (const char* level : {"/4", "/9"}) {
    const e2e::Result r = e2e::run({kBinary, level});
    EXPECT_EQ(r.status, 2) << level;
    EXPECT_NE(r.out.find(std::string(" ") + (level + 1) + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No such option, Exiting program"), std::string::npos) << r.out;
  }
  const e2e::Result r = e2e::run({kBinary, "/4"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find(" 4 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No such option, Exiting program"), std::string::npos) << r.out;
}

// A word that is no command is a slip, not a wish for the screens.
TEST(StartupE2e, AnUnknownCommandIsAUsageErrorThatNamesTheNearestCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"lst", "a.d50"}, "syxbox: no command lst; did you mean list? (syxbox --help)\n"},
      {{"bogus"}, "syxbox: no command bogus (syxbox --help)\n"},
      {{"--mono", "probee"}, "syxbox: no command probee; did you mean probe? (syxbox --help)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {kBinary};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const e2e::Result r = e2e::run(args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
  }
}

TEST(StartupE2e, UnknownHostOptionGivesUsageOnStderrAndStatus2) {
  const e2e::Result r = e2e::run({kBinary, "--bogus", "/5"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("--bogus"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Usage: syxbox"), std::string::npos) << r.err;
}

TEST(StartupE2e, HelpAndVersionNeedNoTerminal) {
  const e2e::Result help = e2e::run({kBinary, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--midi"), std::string::npos);
  const e2e::Result version = e2e::run({kBinary, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "syxbox " SYXBOX_VERSION "\n");
}

TEST(StartupE2e, NoTerminalIsRefusedWithAReasonNotAHang) {
  const e2e::Result r = e2e::run({kBinary, "--midi", "/no/such/device"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

TEST(StartupE2e, MissingInterfaceShowsNotTalkingAndEndsAbnormallyAfterTheScreenIsBack) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi /no/such/device /5"));
  ASSERT_TRUE(t.wait_for("MIDI INTERFACE NOT TALKING")) << t.capture();
  EXPECT_NE(t.capture().find("Currently using INT 5"), std::string::npos) << t.capture();
  ASSERT_TRUE(t.send_keys({"x"}));
  EXPECT_EQ(t.wait_exit(), 3);
  // Written after the terminal came back, so it is on the shell's screen, not lost with
  // the program's.
  const std::string after = t.capture();
  EXPECT_NE(after.find("Abnormal program termination"), std::string::npos) << after;
  EXPECT_EQ(after.find("MIDI INTERFACE NOT TALKING"), std::string::npos) << after;
}

TEST(StartupE2e, SmallTerminalIsToldSoAndTheScreenComesWhenItGrows) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi /no/such/device", 70, 20));
  ASSERT_TRUE(t.wait_for("SYXBOX needs a terminal of at least 80 x 25; this one is 70 x 20")) << t.capture();
  ASSERT_TRUE(t.resize(80, 25));
  ASSERT_TRUE(t.wait_for("MIDI INTERFACE NOT TALKING")) << t.capture();
  EXPECT_NE(t.capture().find("Currently using INT 2"), std::string::npos);
  ASSERT_TRUE(t.send_keys({"Enter"}));
  EXPECT_EQ(t.wait_exit(), 3);
}

// What the terminal holds once the program is gone: the shell's screen, the cursor shown,
// no mouse reports.
void expect_terminal_given_back(e2e::Tmux& t) {
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_button_flag}#{mouse_sgr_flag}"), "00");
}

TEST(StartupE2e, StopAndCrashSignalsGiveTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  // An alarm from outside ends the program as a stop signal does, not through the
  // watchdog of a stop.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(sig);
    e2e::Tmux t;
    ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi /no/such/device"));
    ASSERT_TRUE(t.wait_for("MIDI INTERFACE NOT TALKING")) << t.capture();
    EXPECT_EQ(t.format("#{alternate_on}#{mouse_button_flag}#{mouse_sgr_flag}"), "111");
    const int pid = t.command_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(t.wait_exit(), 128 + sig);
    expect_terminal_given_back(t);
  }
}

TEST(StartupE2e, TerminalTypesThatCannotBeDrivenAreRefusedWithOneReason) {
  SKIP_WITHOUT_TMUX();
  for (const char* type : {"dumb", "no-such-terminal-type"}) {
    SCOPED_TRACE(type);
    e2e::Tmux t;
    // The shell lingers a moment, so that the line can be read before the pane goes.
    ASSERT_TRUE(
        t.start(std::string("(TERM=") + type + " " + e2e::sh_quote(kBinary) + " --midi sim; s=$?; sleep 1; exit $s)"));
    EXPECT_TRUE(t.wait_for(std::string("syxbox: cannot drive a terminal of type '") + type + "'")) << t.capture();
    EXPECT_EQ(t.wait_exit(), 2);
  }
}

TEST(StartupE2e, LeftClickOnTheExitLabelEndsTheRunNormally) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi sim"));
  ASSERT_TRUE(t.wait_for("[ESC EXIT]")) << t.capture();
  const std::string press = "\x1b[<0;72;23M", release = "\x1b[<0;72;23m";
  ASSERT_TRUE(t.send_hex(std::vector<uint8_t>(press.begin(), press.end())));
  ASSERT_TRUE(t.send_hex(std::vector<uint8_t>(release.begin(), release.end())));
  EXPECT_EQ(t.wait_exit(), 0);
  expect_terminal_given_back(t);
}

// A lone ESC is told from the start of a sequence by the pause after it.
TEST(StartupE2e, EscapeKeyAloneLeavesTheMainMenu) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi sim"));
  ASSERT_TRUE(t.wait_for("[ESC EXIT]")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  EXPECT_EQ(t.wait_exit(), 0);
  expect_terminal_given_back(t);
}

}  // namespace
