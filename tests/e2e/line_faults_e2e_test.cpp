// Faults on a real line: the synthesizer's end goes away in the middle of a transfer, and
// the program is stopped by a signal in the middle of one.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"

namespace {

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

constexpr int kStepMs = 5000;
constexpr int kFailureShownMs = 15000;  // the readers' own timeouts, with room

void expect_terminal_given_back(e2e::Tmux& t) {
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(t.format("#{mouse_button_flag}#{mouse_sgr_flag}"), "00");
}

// A bank in the program's memory, from a file as a user would load it.
void load_bank_from_disk(e2e::Syxbox& app, const std::string& file) {
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kDiskFilesRow));
  ASSERT_TRUE(app.tmux.wait_for("BULK Load From Disk")) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kDiskCol, e2e::kBankLoadRow));
  ASSERT_TRUE(app.tmux.wait_for("---EXIT---")) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kFirstFileCol, e2e::kFirstFileRow));
  ASSERT_TRUE(app.tmux.wait_for(": " + file)) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
}

// Starts a transfer from the main menu and returns once the line is busy with it.
struct Transfer {
  const char* name;
  std::vector<std::string> sim_options;
  bool needs_bank;
  int menu_row;
  const char* prompt;  // to be answered with a key; nullptr: none
  const char* busy;    // the simulator's log shows this once the transfer is under way
  int busy_times;
  const char* failure;  // what the screen says when the line goes away
};

const Transfer kTransfers[] = {
    // Cut short or timed out, as the line goes inside a packet or between two.
    {"bulk dump",
     {},
     false,
     e2e::kBulkDumpRow,
     "3. Now press any key on PC to receive data",
     "out DAT",
     5,
     "Check MIDI-Synth Operation"},
    {"bulk load",
     {},
     true,
     e2e::kBulkLoadRow,
     "3. Now press any key on PC to receive data",
     "in  DAT",
     5,
     " Did not receive MIDI ACK signature "},
    // The gap holds the answer open long enough for the line to go in the middle of it.
    {"get patch",
     {"--part-gap-us", "3000000"},
     false,
     e2e::kGetPatchRow,
     nullptr,
     "out DT1",
     1,
     "Did not receive second MIDI signature."},
};

void begin(const Transfer& tr, e2e::Syxbox& app, const e2e::SimProcess& sim) {
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  if (tr.needs_bank) {
    ASSERT_NO_FATAL_FAILURE(load_bank_from_disk(app, "BANK.d50"));
  }
  ASSERT_TRUE(app.choose(e2e::kMenuCol, tr.menu_row));
  if (tr.prompt) {
    ASSERT_TRUE(app.tmux.wait_for(tr.prompt)) << app.tmux.capture();
    ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  }
  ASSERT_TRUE(sim.wait_for(tr.busy, kStepMs, tr.busy_times)) << sim.log();
}

TEST(LineFaultsE2e, LineGoingAwayMidTransferIsToldAndTheProgramStaysUsable) {
  SKIP_WITHOUT_TMUX();
  for (const Transfer& tr : kTransfers) {
    SCOPED_TRACE(tr.name);
    e2e::TempDir work;
    ASSERT_TRUE(e2e::write_factory_bank_file(work / "BANK.d50"));
    e2e::SimProcess sim;
    ASSERT_TRUE(sim.start(work.path(), tr.sim_options)) << sim.errors();
    e2e::Syxbox app;
    ASSERT_TRUE(app.start(work.path(), sim.pty()));
    begin(tr, app, sim);
    if (HasFatalFailure()) return;

    sim.kill_now();
    ASSERT_TRUE(app.tmux.wait_for(tr.failure, kFailureShownMs)) << app.tmux.capture();
    ASSERT_TRUE(app.tmux.wait_for("MIDI link lost: " + sim.pty())) << app.tmux.capture();
    const std::string screen = app.tmux.capture();
    const size_t foot = screen.rfind("MIDI link lost");
    EXPECT_EQ(screen.find('\n', foot), screen.rfind('\n')) << "on the foot row:\n" << screen;

    // Esc back to the menu, and the menu still works: into the disk menu and out again.
    ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
    ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
    ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kDiskFilesRow));
    ASSERT_TRUE(app.tmux.wait_for("BULK Save To Disk")) << app.tmux.capture();
    ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
    ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
    ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
    EXPECT_EQ(app.tmux.wait_exit(), 0);
    expect_terminal_given_back(app.tmux);
  }
}

TEST(LineFaultsE2e, StopSignalMidTransferSilencesTheSynthAndLeavesNothingBehind) {
  SKIP_WITHOUT_TMUX();
  const struct {
    int sig;
    const Transfer& during;
  } cases[] = {{SIGINT, kTransfers[0]}, {SIGTERM, kTransfers[1]}, {SIGHUP, kTransfers[2]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " during " + c.during.name);
    e2e::TempDir work;
    ASSERT_TRUE(e2e::write_factory_bank_file(work / "BANK.d50"));
    e2e::SimProcess sim;
    ASSERT_TRUE(sim.start(work.path(), c.during.sim_options)) << sim.errors();
    const std::vector<std::string> before = work.names();
    e2e::Syxbox app;
    ASSERT_TRUE(app.start(work.path(), sim.pty()));
    begin(c.during, app, sim);
    if (HasFatalFailure()) return;

    const int silenced = sim.count("All Notes Off");
    const int pid = app.tmux.command_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.sig), 0);
    EXPECT_EQ(app.tmux.wait_exit(), 128 + c.sig);
    expect_terminal_given_back(app.tmux);
    EXPECT_TRUE(sim.wait_for("in  All Notes Off ch 1", kStepMs, silenced + 1)) << sim.log();
    // A handshake transfer is given up with RJC, so that the synthesizer leaves it.
    const bool handshake = c.during.menu_row != e2e::kGetPatchRow;
    const std::vector<std::string> given_up = e2e::log_lines(sim.log(), "in  RJC");
    EXPECT_EQ(given_up.size(), handshake ? 1u : 0u) << sim.log();
    if (handshake && !given_up.empty()) {
      EXPECT_EQ(given_up[0], c.during.menu_row == e2e::kBulkDumpRow ? "in  RJC (dump ended)" : "in  RJC (load ended)");
    }
    EXPECT_EQ(work.names(), before) << "no file written, whole or in part";
    EXPECT_TRUE(sim.running());
  }
}

// The command line's dump and load, stopped by a signal: the same words to the synthesizer.
TEST(LineFaultsE2e, StopSignalMidCommandLineTransferGivesItUpWithRjc) {
  SKIP_WITHOUT_TMUX();
  const struct {
    const char* command;
    const char* busy;
    const char* given_up;
  } cases[] = {{"load BANK.d50", "in  DAT", "in  RJC (load ended)"},
               {"dump NEW.d50", "out DAT", "in  RJC (dump ended)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    e2e::TempDir work;
    ASSERT_TRUE(e2e::write_factory_bank_file(work / "BANK.d50"));
    e2e::SimProcess sim;
    ASSERT_TRUE(sim.start(work.path())) << sim.errors();
    const std::vector<std::string> before = work.names();
    e2e::Tmux t;
    ASSERT_TRUE(t.start("cd " + e2e::sh_quote(work.path()) + " && " + e2e::sh_quote(SYXBOX_BINARY) + " " + c.command +
                        " --midi " + e2e::sh_quote(sim.pty())));
    ASSERT_TRUE(sim.wait_for(c.busy, kStepMs, 5)) << sim.log();
    const int pid = t.command_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
    EXPECT_TRUE(sim.wait_for("in  All Notes Off ch 1", kStepMs)) << sim.log();
    EXPECT_EQ(e2e::log_lines(sim.log(), "in  RJC"), std::vector<std::string>{c.given_up}) << sim.log();
    EXPECT_EQ(work.names(), before) << "no file written, whole or in part";
  }
}

}  // namespace
