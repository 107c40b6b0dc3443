// The real syxbox and the real syxbox-sim on a pseudo-terminal between them: what a user
// with a D-50 on a cable does, byte for byte over a real line at the MIDI rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"
#include "host/midi_ports.h"
#include "sim/memory.h"
#include "sim/sysex.h"

namespace {

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

// A bank takes about 15 s at the MIDI rate; this is the bound, not the expectation.
constexpr int kBankTransferMs = 60000;
// A line that stalls 100 ms twice inside every packet, behind 16 ms USB frames and a 40 ms
// late synthesizer: about 45 s for a dump.
constexpr int kBusyBankTransferMs = 150000;
const std::vector<std::string> kBusyLine = {"--stall-every",  "100",   "--stall-us",      "100000", "--usb-bursts",
                                            "--usb-frame-us", "16000", "--usb-jitter-us", "0",      "--latency-us",
                                            "40000"};

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// What a failure prints: the program's screen and the end of the simulator's log.
std::string seen(e2e::Syxbox& app, const e2e::SimProcess& sim) {
  const std::string log = sim.log();
  const size_t tail = log.size() > 3000 ? log.size() - 3000 : 0;
  return "screen:\n" + app.tmux.capture() + "\nsimulator's log, its end:\n" + log.substr(tail);
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bulk dump from the main menu, to its end.
void bulk_dump(e2e::Syxbox& app, const e2e::SimProcess& sim, int transfer_ms) {
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kBulkDumpRow)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.wait_for("3. Now press any key on PC to receive data")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(sim.wait_for("out EOD", transfer_ms)) << seen(app, sim);
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
}

// A bank file in the program's memory, from the disk menu.
void load_bank_file(e2e::Syxbox& app, const e2e::SimProcess& sim, const std::string& file) {
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kDiskFilesRow)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.wait_for("BULK Load From Disk")) << seen(app, sim);
  ASSERT_TRUE(app.choose(e2e::kDiskCol, e2e::kBankLoadRow)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.wait_for("---EXIT---")) << seen(app, sim);
  ASSERT_TRUE(app.choose(e2e::kFirstFileCol, e2e::kFirstFileRow)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.wait_for(": " + file)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
}

// What a synthesizer's log shows for each packet of its bank, from 02-00-00 on: 256 data
// bytes a packet (128 in the last), with the checksum computed here rather than by the
// simulator, so that a misreading shared by both sides cannot pass.
std::vector<std::string> bank_packets(const std::string& bank) {
  std::vector<std::string> out;
  for (size_t from = 0; from < bank.size(); from += 256) {
    const size_t n = std::min<size_t>(256, bank.size() - from);
    const uint32_t address = sim::kBankAddress + uint32_t(from);
    unsigned sum = ((address >> 14) & 0x7F) + ((address >> 7) & 0x7F) + (address & 0x7F);
    for (size_t i = from; i < from + n; ++i) sum += uint8_t(bank[i]);
    char line[64];
    std::snprintf(line, sizeof line, "DAT %s data %zu sum %02X good", sim::addr_text(address).c_str(), n,
                  (128 - sum % 128) % 128);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> packets(const std::string& log, const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& line : e2e::log_lines(log, dir + "DAT")) out.push_back(line.substr(dir.size()));
  return out;
}

std::string factory_bank() {
  const sim::Memory memory;
  return std::string(memory.bank.begin(), memory.bank.end());
}

// The two halves of a round trip, each a test of its own so that they run side by side:
// what the first half saves is checked byte for byte against the file the second half
// starts from, so together they hold the bank from one synthesizer to the next.

// Dump from a synthesizer, save, quit: the file holds the synthesizer's bank as syxbox
// writes a bank, and every packet crossed the line as the synthesizer sent it.
void dump_save_quit(const std::vector<std::string>& line, int transfer_ms) {
  e2e::TempDir work;
  const std::string original = work / "original.bin";
  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start(work.path(), with({"--dump-bank", original}, line), "first")) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), sim.pty()));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_NO_FATAL_FAILURE(bulk_dump(app, sim, transfer_ms));
  EXPECT_EQ(sim.count("out DAT"), 136);
  EXPECT_EQ(sim.count("in  ACK"), 136);
  EXPECT_EQ(sim.count("RJC"), 0) << seen(app, sim);

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kDiskFilesRow));
  ASSERT_TRUE(app.tmux.wait_for("BULK Save To Disk")) << seen(app, sim);
  ASSERT_TRUE(app.choose(e2e::kDiskCol, e2e::kBankSaveRow));
  ASSERT_TRUE(app.tmux.wait_for("Name of Bank to save?")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"MYBANK", "Enter"}));
  ASSERT_TRUE(app.wait_until([](const std::string& s) { return !shows(s, "Name of Bank to save?"); }, 5000));
  ASSERT_TRUE(app.tmux.wait_for("Bank saved as MYBANK.d50")) << seen(app, sim);
  EXPECT_FALSE(e2e::slurp(work / "MYBANK.d50").empty()) << "names: " << testing::PrintToString(work.names());
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
  EXPECT_EQ(sim.stop(), 0) << sim.errors();

  const std::string sent = e2e::slurp(original);
  ASSERT_EQ(sent.size(), 34688u);
  EXPECT_TRUE(sent == factory_bank()) << "a dump changed the synthesizer's bank";
  EXPECT_EQ(packets(sim.log(), "out "), bank_packets(sent));
  ASSERT_TRUE(e2e::write_factory_bank_file(work / "expected.d50"));
  EXPECT_TRUE(e2e::slurp(work / "MYBANK.d50") == e2e::slurp(work / "expected.d50"))
      << "the saved file is not the synthesizer's bank as a bank file";
}

// A new run loads that file and bulk loads it into a synthesizer that starts with another
// bank: it ends with the file's bank, every packet stored as it was sent. options: the
// run's own, e.g. the load gated by the answers.
void load_bulk_load(const std::vector<std::string>& line, int transfer_ms, const std::string& options = "") {
  e2e::TempDir work;
  const std::string reloaded = work / "reloaded.bin";
  ASSERT_TRUE(e2e::write_factory_bank_file(work / "MYBANK.d50"));
  const std::string sent = factory_bank();

  // Another bank, so that only a whole load can make it the file's.
  std::string other = e2e::slurp(work / "MYBANK.d50");
  ASSERT_GT(other.size(), 3u);
  other[3] = static_cast<char>((other[3] ^ 0x15) & 0x7F);
  { std::ofstream(work / "other.bank", std::ios::binary) << other; }  // not a *.d50: not listed

  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start(work.path(), with({"--bank", work / "other.bank", "--dump-bank", reloaded}, line), "second"))
      << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), sim.pty(), options));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_NO_FATAL_FAILURE(load_bank_file(app, sim, "MYBANK.d50"));

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kBulkLoadRow));
  ASSERT_TRUE(app.tmux.wait_for("3. Now press any key on PC to receive data")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(sim.wait_for("in  EOD", transfer_ms)) << seen(app, sim);
  ASSERT_TRUE(app.wait_main_menu(10000)) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
  EXPECT_EQ(sim.stop(), 0) << sim.errors();

  // Every packet came as the bank's own: address, size and checksum, and all good.
  const std::vector<std::string> loaded = packets(sim.log(), "in  ");
  EXPECT_EQ(loaded, bank_packets(sent));
  EXPECT_EQ(loaded.size(), 136u);
  for (const std::string& line : loaded) EXPECT_NE(line.find(" good"), std::string::npos) << line;
  EXPECT_EQ(sim.count("RJC"), 0) << sim.log();
  EXPECT_TRUE(e2e::slurp(reloaded) == sent) << "the bank differs after the load";
}

TEST(SimPtyE2e, BankDumpedSavedAndQuitIsTheSynthesizersBankInTheFile) {
  SKIP_WITHOUT_TMUX();
  dump_save_quit({}, kBankTransferMs);
}

// Gated by the answers here; on the fixed schedule over the stalling line below.
TEST(SimPtyE2e, BankFileLoadedInANewRunAndBulkLoadedIsTheSynthesizersBank) {
  SKIP_WITHOUT_TMUX();
  load_bulk_load({}, kBankTransferMs, "--fast-load");
}

TEST(SimPtyE2e, BankDumpHoldsOverAStallingLineWithUsbFramesAndALateSynth) {
  SKIP_WITHOUT_TMUX();
  dump_save_quit(kBusyLine, kBusyBankTransferMs);
}

TEST(SimPtyE2e, BankLoadHoldsOverAStallingLineWithUsbFramesAndALateSynth) {
  SKIP_WITHOUT_TMUX();
  load_bulk_load(kBusyLine, kBusyBankTransferMs);
}

// A synthesizer that rejects the first or the last packet of a load: the load fails with
// its texts, sends no EOD, and the menu is back after a key. One test a packet, side by side.
class SimPtyRejectedLoadE2e : public testing::TestWithParam<const char*> {};

TEST_P(SimPtyRejectedLoadE2e, FailsWithItsTextsAndNoEod) {
  SKIP_WITHOUT_TMUX();
  const std::string packet = GetParam();
  e2e::TempDir work;
  ASSERT_TRUE(e2e::write_factory_bank_file(work / "BANK.d50"));
  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start(work.path(), with({"--reject", packet}, kBusyLine))) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), sim.pty()));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  ASSERT_NO_FATAL_FAILURE(load_bank_file(app, sim, "BANK.d50"));
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kBulkLoadRow));
  ASSERT_TRUE(app.tmux.wait_for("3. Now press any key on PC to receive data")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(app.tmux.wait_for(" Did not receive MIDI ACK signature ", kBankTransferMs)) << seen(app, sim);
  const std::string screen = app.tmux.capture();
  EXPECT_TRUE(shows(screen, " Check MIDI operation ")) << screen;
  EXPECT_TRUE(shows(screen, " Press any key to return to main menu  ")) << screen;
  EXPECT_EQ(sim.count("out RJC"), 1) << seen(app, sim);
  EXPECT_EQ(sim.count("in  DAT"), std::stoi(packet) + 1) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  EXPECT_EQ(sim.count("in  EOD"), 0) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(FirstAndLastPacket, SimPtyRejectedLoadE2e, testing::Values("0", "135"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string("Packet") + info.param;
                         });

TEST(SimPtyE2e, PatchGoesBothWaysAndARightClickPlaysANote) {
  SKIP_WITHOUT_TMUX();
  e2e::TempDir work;
  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start(work.path())) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), sim.pty()));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kGetPatchRow));
  ASSERT_TRUE(sim.wait_for("out DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  EXPECT_EQ(e2e::log_lines(sim.log(), "in  RQ1"), std::vector<std::string>{"in  RQ1 00-00-00 size 448 sum 3D good"});

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kSendPatchRow));
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  // What came back is what was got: the same two parts, addresses, sizes and sums.
  auto parts = [&](const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& line : e2e::log_lines(sim.log(), dir + "DT1")) out.push_back(line.substr(dir.size()));
    return out;
  };
  EXPECT_EQ(parts("in  "), parts("out "));
  for (const std::string& line : parts("in  ")) EXPECT_NE(line.find(" good"), std::string::npos) << line;

  // The key from the pointer's column (39 + 21), the velocity from its row ((250 - 152) / 2).
  const int notes_before = sim.count("note on");
  ASSERT_TRUE(app.right_press(40, 20));
  ASSERT_TRUE(sim.wait_for("note on 60 49", 5000)) << sim.log();
  const int offs_while_held = sim.count("note off 60");
  ASSERT_TRUE(app.right_release(40, 20));
  ASSERT_TRUE(sim.wait_for("note off 60", 5000, offs_while_held + 1)) << sim.log();
  EXPECT_EQ(sim.count("note on 60 49"), notes_before + 1) << "one press, one note";

  ASSERT_TRUE(app.quit_unsaved()) << app.tmux.capture();  // the patch got was never saved
  EXPECT_EQ(app.tmux.wait_exit(), 0);
}

// Files the patch loader must refuse, built here from bytes of the test's own: a patch file
// cut short, random bytes, and a bank as DT1 messages in a .syx. None may reach the line: the
// synthesizer's temporary area gives back the same patch before and after.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> roland_message(uint32_t address, size_t n, uint8_t fill) {
  std::vector<uint8_t> m = {0xF0,
                            0x41,
                            0x00,
                            0x14,
                            0x12,
                            uint8_t((address >> 14) & 0x7F),
                            uint8_t((address >> 7) & 0x7F),
                            uint8_t(address & 0x7F)};
  unsigned sum = m[5] + m[6] + m[7];
  for (size_t i = 0; i < n; ++i) {
    m.push_back(uint8_t((fill + i) & 0x7F));
    sum += m.back();
  }
  m.push_back(uint8_t((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

TEST(SimPtyE2e, RefusedPatchFilesSendNothingToTheSynthesizer) {
  SKIP_WITHOUT_TMUX();
  e2e::TempDir work;
  std::vector<uint8_t> patch;  // the two records of a patch file, then cut in the second
  for (const uint8_t b : roland_message(0x0000, 256, 1)) patch.push_back(b);
  for (const uint8_t b : roland_message(0x0200, 192, 2)) patch.push_back(b);
  patch.resize(400);
  write_file(work / "CUT.vce", patch);
  std::vector<uint8_t> garbage(600);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
  write_file(work / "GARBAGE.vce", garbage);
  std::vector<uint8_t> bank;
  for (uint32_t p = 0; p < 136; ++p)
    for (const uint8_t b : roland_message(sim::kBankAddress + 256 * p, p == 135 ? 128 : 256, uint8_t(p)))
      bank.push_back(b);
  write_file(work / "BANK.syx", bank);

  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start(work.path())) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), sim.pty()));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  auto get_patch = [&](int times) {
    ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kGetPatchRow));
    ASSERT_TRUE(sim.wait_for("out DT1", 5000, 2 * times)) << seen(app, sim);
    ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  };
  ASSERT_NO_FATAL_FAILURE(get_patch(1));

  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kDiskFilesRow));
  ASSERT_TRUE(app.tmux.wait_for("Patch Load From Disk")) << seen(app, sim);
  ASSERT_TRUE(app.choose(e2e::kDiskCol, e2e::kPatchLoadRow));
  ASSERT_TRUE(app.tmux.wait_for("---EXIT---")) << seen(app, sim);
  const char* const shown[] = {"Patch : CUT.vce     file is incomplete !!! ",
                               "Patch : GARBAGE.vce     not a patch file !!! ",
                               "Patch : BANK.syx     not a patch file !!! "};  // the .vce files first
  int row = e2e::kFirstFileRow;
  for (const char* text : shown) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(app.choose(e2e::kFirstFileCol, row++));
    ASSERT_TRUE(app.tmux.wait_for(text)) << seen(app, sim);
  }
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.tmux.wait_for("BULK Load From Disk")) << seen(app, sim);
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << seen(app, sim);
  EXPECT_EQ(sim.count("in  DT1"), 0) << seen(app, sim);

  ASSERT_NO_FATAL_FAILURE(get_patch(2));
  const std::vector<std::string> parts = e2e::log_lines(sim.log(), "out DT1");
  ASSERT_EQ(parts.size(), 4u) << seen(app, sim);
  EXPECT_EQ(parts[0], parts[2]);
  EXPECT_EQ(parts[1], parts[3]);
  ASSERT_TRUE(app.quit_unsaved()) << app.tmux.capture();
  EXPECT_EQ(app.tmux.wait_exit(), 0) << app.tmux.capture();
}

// ---- Choosing the line

const std::string kBinary = SYXBOX_BINARY;

TEST(PortChoiceE2e, ListMidiAnswersWithoutATerminalAndNamesTheSimulatedSynth) {
  const e2e::Result r = e2e::run({kBinary, "--list-midi"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "") << "alsa-lib's complaints are kept off the user's terminal";
  const bool none = host::scan_midi_ports().ports.empty();
  EXPECT_EQ(r.out.rfind(none ? "No MIDI ports found" : "MIDI ports", 0), 0u) << r.out;
  const std::string tail = "The simulated D-50: --midi sim\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// With no port to use, the card is absent and the foot row says how to choose one; an RtMidi
// port that is not there does the same without smearing the screen.
TEST(PortChoiceE2e, NoUsablePortShowsNotTalkingWithWhatToDoAndExits3) {
  SKIP_WITHOUT_TMUX();
  if (!host::default_midi_argument(host::scan_midi_ports()).empty()) GTEST_SKIP() << "this machine has a MIDI port";
  const struct {
    const char* args;
    std::vector<std::string> foot;
  } cases[] = {{"", {"syxbox --list-midi", "--midi sim"}},
               {" --midi rtmidi:X", {"no MIDI port whose name contains \"X\""}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    e2e::Tmux t;
    ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + c.args));
    ASSERT_TRUE(t.wait_for("MIDI INTERFACE NOT TALKING")) << t.capture();
    const std::string screen = t.capture();
    const std::string foot = screen.substr(screen.rfind('\n', screen.size() - 2) + 1);
    for (const std::string& text : c.foot) EXPECT_NE(foot.find(text), std::string::npos) << screen;
    EXPECT_EQ(screen.find("ALSA lib"), std::string::npos) << screen;
    ASSERT_TRUE(t.send_keys({"Enter"}));
    EXPECT_EQ(t.wait_exit(), 3);
  }
}

}  // namespace
