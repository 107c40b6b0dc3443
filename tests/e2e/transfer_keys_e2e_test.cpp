// The real syxbox and syxbox-sim on a pseudo-terminal: a key that stops a bulk load, keys
// typed in a hurry at a transfer's prompt, and an Esc typed while a notice stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"
#include "sim/memory.h"

namespace {

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

constexpr int kBankTransferMs = 60000;  // about 15 s at the MIDI rate; the bound
constexpr int kPickPatchRow = 12;
constexpr size_t kPacketBytes = 256;

std::string seen(e2e::Syxbox& app, const e2e::SimProcess& sim) {
  const std::string log = sim.log();
  const size_t tail = log.size() > 3000 ? log.size() - 3000 : 0;
  return "screen:\n" + app.tmux.capture() + "\nsimulator's log, its end:\n" + log.substr(tail);
}

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

std::string factory_bank() {
  const sim::Memory memory;
  return std::string(memory.bank.begin(), memory.bank.end());
}

// Another bank, different in every byte of every patch, for the synthesizer to start with.
std::string other_bank() {
  std::string bank = factory_bank();
  for (char& b : bank) b = static_cast<char>((b ^ 0x15) & 0x7F);
  return bank;
}

// The file MYBANK.d50 in the program's memory, and a synthesizer on a pseudo-terminal that
// holds the other bank and writes what it holds to reloaded.bin when it stops.
struct Bench {
  e2e::TempDir work;
  e2e::SimProcess sim;
  e2e::Syxbox app;
  std::string reloaded() const { return e2e::slurp(work / "reloaded.bin"); }
};

void set_up(Bench& b) {
  ASSERT_TRUE(e2e::write_factory_bank_file(b.work / "MYBANK.d50"));
  ASSERT_TRUE(e2e::write_bank_file(b.work / "other.bank", other_bank()));  // not a *.d50: not listed
  ASSERT_TRUE(b.sim.start(b.work.path(), {"--bank", b.work / "other.bank", "--dump-bank", b.work / "reloaded.bin"}))
      << b.sim.errors();
  ASSERT_TRUE(b.app.start(b.work.path(), b.sim.pty()));
  ASSERT_TRUE(b.app.wait_main_menu()) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.choose(e2e::kMenuCol, e2e::kDiskFilesRow)) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.wait_for("BULK Load From Disk")) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.choose(e2e::kDiskCol, e2e::kBankLoadRow)) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.wait_for("---EXIT---")) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.choose(e2e::kFirstFileCol, e2e::kFirstFileRow)) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.wait_for(": MYBANK.d50")) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(b.app.wait_main_menu()) << seen(b.app, b.sim);
}

// The transfer chosen and its prompt answered with `keys`, sent at once as a hurried hand does.
void start(Bench& b, int row, const std::vector<std::string>& keys) {
  ASSERT_TRUE(b.app.choose(e2e::kMenuCol, row)) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.wait_for("3. Now press any key on PC to receive data")) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.send_keys(keys));
}

// Esc in the main menu; a bank dumped and not saved is asked about first, and Enter quits.
void quit(Bench& b, bool unsaved = false) {
  ASSERT_TRUE(b.app.wait_main_menu()) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.send_keys({"Escape"}));
  if (unsaved) {
    ASSERT_TRUE(b.app.tmux.wait_for("Quit ? Enter=Yes Esc=No")) << seen(b.app, b.sim);
    ASSERT_TRUE(b.app.tmux.send_keys({"Enter"}));
  }
  EXPECT_EQ(b.app.tmux.wait_exit(), 0);
  EXPECT_EQ(b.sim.stop(), 0) << b.sim.errors();
}

// A key at packet 34 or so: the synthesizer is told with RJC, leaves its load, and holds the
// packets before the one named of the file's bank and the rest of its own, as the screen says.
TEST(TransferKeysE2e, AKeyDuringABulkLoadAnswersRjcAndTheScreenSaysWhatTheSynthHolds) {
  SKIP_WITHOUT_TMUX();
  Bench b;
  ASSERT_NO_FATAL_FAILURE(set_up(b));
  ASSERT_NO_FATAL_FAILURE(start(b, e2e::kBulkLoadRow, {"Enter"}));
  ASSERT_TRUE(b.sim.wait_for("in  DAT", kBankTransferMs, 33)) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.tmux.send_keys({"x"}));
  ASSERT_TRUE(b.app.tmux.wait_for("Load stopped by a key at packet ")) << seen(b.app, b.sim);
  const std::string screen = b.app.tmux.capture();
  EXPECT_TRUE(shows(screen, "the synthesizer holds a mix of both banks")) << screen;
  EXPECT_TRUE(shows(screen, " Press any key to return to main menu  ")) << screen;
  const size_t at = screen.find("Load stopped by a key at packet ") + 32;
  const int stopped_at = std::stoi(screen.substr(at));
  EXPECT_TRUE(shows(screen, "at packet " + std::to_string(stopped_at) + " of 136:")) << screen;
  ASSERT_TRUE(b.sim.wait_for("in  RJC", 5000)) << seen(b.app, b.sim);
  EXPECT_EQ(e2e::log_lines(b.sim.log(), "RJC"), std::vector<std::string>{"in  RJC (load ended)"});
  ASSERT_TRUE(b.app.tmux.send_keys({"Enter"}));
  ASSERT_NO_FATAL_FAILURE(quit(b));

  const int stored = stopped_at - 1;
  EXPECT_EQ(b.sim.count("in  DAT"), stored) << "every packet sent was acknowledged";
  EXPECT_EQ(b.sim.count("EOD"), 0);
  const std::string held = b.reloaded();
  ASSERT_EQ(held.size(), 34688u);
  const size_t cut = size_t(stored) * kPacketBytes;
  EXPECT_TRUE(held.substr(0, cut) == factory_bank().substr(0, cut)) << "the packets stored are the file's";
  EXPECT_TRUE(held.substr(cut) == other_bank().substr(cut)) << "the rest is the synthesizer's own";
}

// Two keys at once at the prompt, a double press: the second neither ends the transfer nor
// is left for the next menu. The load, then the dump of what it loaded, each whole.
TEST(TransferKeysE2e, TwoQuickKeysAtThePromptRunTheLoadAndTheDumpWhole) {
  SKIP_WITHOUT_TMUX();
  Bench b;
  ASSERT_NO_FATAL_FAILURE(set_up(b));
  ASSERT_NO_FATAL_FAILURE(start(b, e2e::kBulkLoadRow, {"Enter", "Enter"}));
  ASSERT_TRUE(b.sim.wait_for("in  EOD", kBankTransferMs)) << seen(b.app, b.sim);
  ASSERT_TRUE(b.app.wait_main_menu()) << seen(b.app, b.sim);
  ASSERT_NO_FATAL_FAILURE(start(b, e2e::kBulkDumpRow, {"g", "g"}));
  ASSERT_TRUE(b.sim.wait_for("out EOD", kBankTransferMs)) << seen(b.app, b.sim);
  ASSERT_NO_FATAL_FAILURE(quit(b, true));
  EXPECT_EQ(b.sim.count("in  DAT"), 136);
  EXPECT_EQ(b.sim.count("in  ACK"), 136);
  EXPECT_EQ(b.sim.count("RJC"), 0) << b.sim.log();
  EXPECT_TRUE(b.reloaded() == factory_bank()) << "the synthesizer holds the file's bank";
}

// PICK A PATCH with no bank: an Esc typed while "You must go To DISKFILES" stands is dropped
// with it, and does not end the program behind it.
TEST(TransferKeysE2e, AnEscTypedWhileANoticeStandsDoesNotQuitTheProgram) {
  SKIP_WITHOUT_TMUX();
  e2e::TempDir work;
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), "sim"));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kMenuCol, kPickPatchRow));
  ASSERT_TRUE(app.tmux.wait_for("To DISKFILES")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_until([](const std::string& s) { return !shows(s, "To DISKFILES"); }, 5000));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  EXPECT_EQ(app.tmux.wait_exit(1000), -1) << "still running";
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
}

}  // namespace
