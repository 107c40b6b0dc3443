// The real syxbox and the real syxbox-sim over RtMidi on a JACK server of the test's own:
// ports found by name, a bank there and back, a simulator that goes and comes back, and a
// server that stops under a running syxbox.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/jack_server.h"
#include "e2e/sim_process.h"
#include "e2e/tmux.h"
#include "sim/memory.h"

namespace {

#define START_JACK(server) \
  e2e::JackServer server;  \
  if (std::string why; !server.start(why)) GTEST_SKIP() << why

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

const std::string kBinary = SYXBOX_BINARY;
const std::string kPort = "D-50";
const std::string kMidi = "rtmidi:" + kPort;
constexpr int kBankTransferMs = 60000;  // about 15 s at the MIDI rate; the bound, not the expectation

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

std::string foot_row(const std::string& screen) {
  const size_t end = screen.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = screen.rfind('\n', end);
  return screen.substr(start == std::string::npos ? 0 : start + 1,
                       end + 1 - (start == std::string::npos ? 0 : start + 1));
}

bool sim_on_jack(e2e::SimProcess& sim, const std::string& dir, const std::vector<std::string>& extra,
                 const std::string& name) {
  sim.use_rtmidi(kPort);
  return sim.start(dir, extra, name);
}

void bulk_dump(e2e::Syxbox& app, const e2e::SimProcess& sim) {
  const int before = sim.count("out EOD");
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kBulkDumpRow));
  ASSERT_TRUE(app.tmux.wait_for("3. Now press any key on PC to receive data")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(sim.wait_for("out EOD", kBankTransferMs, before + 1)) << sim.log();
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
}

// The synthesizer goes away mid-session, as when its cable is pulled, and another one comes
// up on the same ports with another bank, so that only a whole load can make it the first
// one's again; syxbox sees both without a restart.
void pull_and_replace(e2e::Syxbox& app, std::unique_ptr<e2e::SimProcess>& first, e2e::SimProcess& second,
                      const e2e::TempDir& work, const std::vector<std::string>& extra) {
  first->kill_now();
  ASSERT_TRUE(app.wait_until([](const std::string& s) { return shows(foot_row(s), "MIDI link lost: rtmidi:"); }, 5000))
      << app.tmux.capture();
  ASSERT_TRUE(e2e::write_factory_bank_file(work / "factory.bank"));  // not a *.d50: not listed
  std::string other = e2e::slurp(work / "factory.bank");
  ASSERT_GT(other.size(), 3u);
  other[3] = static_cast<char>((other[3] ^ 0x15) & 0x7F);
  { std::ofstream(work / "other.bank", std::ios::binary) << other; }
  std::vector<std::string> args{"--bank", work / "other.bank"};
  args.insert(args.end(), extra.begin(), extra.end());
  ASSERT_TRUE(sim_on_jack(second, work.path(), args, "second")) << second.errors();
  ASSERT_TRUE(app.wait_until([](const std::string& s) { return shows(foot_row(s), "MIDI link back: rtmidi:"); }, 5000))
      << app.tmux.capture();
}

// A bank from the first synthesizer saved; across a restart (a soak case: a second bank
// dump), the synthesizer replaced, and the next dump works without a restart of syxbox.
class JackBankDumpE2e : public testing::TestWithParam<bool> {};

TEST_P(JackBankDumpE2e, BankDumpsBeforeAndAfterASimulatorKilledAndRestarted) {
  const bool across_restart = GetParam();
  SKIP_WITHOUT_TMUX();
  START_JACK(jack);
  e2e::TempDir work;

  auto first = std::make_unique<e2e::SimProcess>();
  ASSERT_TRUE(sim_on_jack(*first, work.path(), {}, "first")) << first->errors();
  EXPECT_EQ(first->pty(), kMidi);
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), kMidi));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_NO_FATAL_FAILURE(bulk_dump(app, *first));
  EXPECT_EQ(first->count("out DAT"), 136);
  EXPECT_EQ(first->count("in  ACK"), 136);

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kDiskFilesRow));
  ASSERT_TRUE(app.tmux.wait_for("BULK Save To Disk")) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kDiskCol, e2e::kBankSaveRow));
  ASSERT_TRUE(app.tmux.wait_for("Name of Bank to save?")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"MYBANK", "Enter"}));
  ASSERT_TRUE(app.wait_until([](const std::string& s) { return !shows(s, "Name of Bank to save?"); }, 5000));
  ASSERT_TRUE(app.tmux.wait_for("Bank saved as MYBANK.d50")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  // The bank file the other test loads: this synthesizer's bank, whole.
  ASSERT_TRUE(e2e::write_factory_bank_file(work / "factory.d50"));
  EXPECT_TRUE(e2e::slurp(work / "MYBANK.d50") == e2e::slurp(work / "factory.d50"));
  if (!across_restart) {
    ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
    EXPECT_EQ(app.tmux.wait_exit(), 0);
    EXPECT_EQ(first->stop(), 0) << first->errors();
    return;
  }

  e2e::SimProcess second;
  ASSERT_NO_FATAL_FAILURE(pull_and_replace(app, first, second, work, {}));
  ASSERT_NO_FATAL_FAILURE(bulk_dump(app, second));
  EXPECT_EQ(second.count("out DAT"), 136);
  EXPECT_EQ(second.count("in  ACK"), 136);
  ASSERT_TRUE(app.quit_unsaved()) << app.tmux.capture();  // the second bank was never saved
  EXPECT_EQ(app.tmux.wait_exit(), 0);
  EXPECT_EQ(second.stop(), 0) << second.errors();
  EXPECT_EQ(second.count("RJC"), 0) << second.log();
}

INSTANTIATE_TEST_SUITE_P(Jack, JackBankDumpE2e, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "AcrossARestart" : "Once";
});

// The first synthesizer's bank, as the test above saves it, loaded into the one that
// replaced it: the replacement ends with it whole.
TEST(JackE2e, BankComesBackWholeAcrossASimulatorKilledAndRestarted) {
  SKIP_WITHOUT_TMUX();
  START_JACK(jack);
  e2e::TempDir work;
  const std::string reloaded = work / "reloaded.bin";
  ASSERT_TRUE(e2e::write_factory_bank_file(work / "MYBANK.d50"));

  auto first = std::make_unique<e2e::SimProcess>();
  ASSERT_TRUE(sim_on_jack(*first, work.path(), {}, "first")) << first->errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), kMidi));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  e2e::SimProcess second;
  ASSERT_NO_FATAL_FAILURE(pull_and_replace(app, first, second, work, {"--dump-bank", reloaded}));

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kDiskFilesRow));
  ASSERT_TRUE(app.tmux.wait_for("BULK Load From Disk")) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kDiskCol, e2e::kBankLoadRow));
  ASSERT_TRUE(app.tmux.wait_for("---EXIT---")) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kFirstFileCol, e2e::kFirstFileRow));
  ASSERT_TRUE(app.tmux.wait_for(": MYBANK.d50")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kBulkLoadRow));
  ASSERT_TRUE(app.tmux.wait_for("3. Now press any key on PC to receive data")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(second.wait_for("in  DAT", kBankTransferMs, 136)) << second.log();
  ASSERT_TRUE(app.wait_main_menu(10000)) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
  EXPECT_EQ(second.stop(), 0) << second.errors();

  EXPECT_EQ(second.count("RJC"), 0) << second.log();
  // The first synthesizer held the factory bank and was sent nothing to change it.
  const sim::Memory factory;
  const std::string expected(factory.bank.begin(), factory.bank.end());
  EXPECT_TRUE(e2e::slurp(reloaded) == expected) << "the bank differs after the round trip";
}

TEST(JackE2e, PatchGoesBothWaysAndARightClickPlaysANote) {
  SKIP_WITHOUT_TMUX();
  START_JACK(jack);
  e2e::TempDir work;
  e2e::SimProcess sim;
  ASSERT_TRUE(sim_on_jack(sim, work.path(), {}, "sim")) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), kMidi));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kGetPatchRow));
  ASSERT_TRUE(sim.wait_for("out DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  // The temporary area from 00-00-00, 448 bytes: 0x40 + 0x03 + 0x3D is 0 modulo 128.
  EXPECT_EQ(e2e::log_lines(sim.log(), "in  RQ1"), std::vector<std::string>{"in  RQ1 00-00-00 size 448 sum 3D good"});

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kSendPatchRow));
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  std::vector<std::string> sent, got;
  for (const auto& line : e2e::log_lines(sim.log(), "out DT1")) got.push_back(line.substr(4));
  for (const auto& line : e2e::log_lines(sim.log(), "in  DT1")) sent.push_back(line.substr(4));
  EXPECT_EQ(sent, got);  // what went back is what came, whole messages through JACK

  ASSERT_TRUE(app.right_press(40, 20));
  ASSERT_TRUE(sim.wait_for("note on 60 49", 5000)) << sim.log();
  ASSERT_TRUE(app.right_release(40, 20));
  ASSERT_TRUE(sim.wait_for("note off 60", 5000)) << sim.log();

  ASSERT_TRUE(app.quit_unsaved()) << app.tmux.capture();  // the patch got was never saved
  EXPECT_EQ(app.tmux.wait_exit(), 0) << app.tmux.capture();
}

TEST(JackE2e, ListMidiShowsTheSimulatorsTwoPortsAsOneDevice) {
  START_JACK(jack);
  e2e::TempDir work;
  e2e::SimProcess sim;
  ASSERT_TRUE(sim_on_jack(sim, work.path(), {}, "sim")) << sim.errors();
  const e2e::Result r = e2e::run({kBinary, "--list-midi"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(shows(r.out, "  --midi rtmidi:syxbox-sim:D-50   syxbox-sim:D-50  (JACK)\n")) << r.out;
  EXPECT_FALSE(shows(r.out, "only")) << r.out;
  // Its argument opens it: the session comes up with the card talking.
  SKIP_WITHOUT_TMUX();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), "rtmidi:syxbox-sim:D-50"));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
}

TEST(JackE2e, ServerStoppingUnderSyxboxIsALossNotACrash) {
  SKIP_WITHOUT_TMUX();
  START_JACK(jack);
  e2e::TempDir work;
  e2e::SimProcess sim;
  ASSERT_TRUE(sim_on_jack(sim, work.path(), {}, "sim")) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), kMidi));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  jack.stop();
  ASSERT_TRUE(app.wait_until(
      [](const std::string& s) {
        return shows(foot_row(s), "MIDI link lost: rtmidi:syxbox-sim:D-50: the JACK server has stopped");
      },
      5000))
      << app.tmux.capture();
  EXPECT_FALSE(shows(app.tmux.capture(), "JACK died")) << "the library's lines are kept off the screen";
  // Still working: an operation on the lost link ends as it would with no cable.
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kGetPatchRow));
  ASSERT_TRUE(app.tmux.wait_for("Press any key to return to main menu", 10000)) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
}

// No server: a refused open with its reason, said plainly, and no crash.
TEST(JackE2e, NoServerIsAPlainRefusal) {
  ::setenv("JACK_DEFAULT_SERVER", ("syxbox-test-none-" + std::to_string(::getpid())).c_str(), 1);
  const e2e::Result list = e2e::run({kBinary, "--list-midi"});
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(shows(list.out, "no JACK server running")) << list.out;
  EXPECT_FALSE(shows(list.out, "JACK server not running?")) << list.out;
  if (::access("/dev/snd/seq", F_OK) != 0) {
    EXPECT_TRUE(shows(list.out, "RtMidi: no ALSA sequencer")) << list.out;
  }
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi rtmidi:jack:D-50"));
  ASSERT_TRUE(t.wait_for("MIDI INTERFACE NOT TALKING")) << t.capture();
  EXPECT_TRUE(shows(foot_row(t.capture()), "no JACK server running")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Enter"}));
  EXPECT_EQ(t.wait_exit(), 3);
  ::unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
