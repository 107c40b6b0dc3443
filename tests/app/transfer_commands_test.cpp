// get, send, dump, load and program against the simulated synthesizer on a virtual clock,
// its memory set from known data; what it should hold afterwards built in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/app_fixture.h"
#include "formats/bank_fixture.h"
#include "host/sim_link.h"
#include "rig/messages.h"

namespace {

using namespace formats_test;
using app_test::Result;

sim::BankArea as_bank_area(const Bytes& area) {
  sim::BankArea b{};
  std::copy(area.begin(), area.end(), b.begin());
  return b;
}

// A command's link to one the test keeps, which outlives it.
class Through : public machine::MidiLink {
 public:
  explicit Through(machine::MidiLink& inner) : inner_(inner) {}
  bool open(std::string& error) override { return inner_.open(error); }
  void close() override { inner_.close(); }
  void send(uint8_t byte, uint64_t start_us) override { inner_.send(byte, start_us); }
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override { inner_.receive(now_us, out); }
  std::string take_failure() override { return inner_.take_failure(); }
  int wait_fd() const override { return inner_.wait_fd(); }
  uint64_t next_event_us() const override { return inner_.next_event_us(); }

 private:
  machine::MidiLink& inner_;
};

// The synthesizer that keeps one byte of its bank different from what a load sent it: the
// byte changes as the load's EOD arrives, before any dump back.
class KeepsOneByteDifferent : public machine::MidiLink {
 public:
  KeepsOneByteDifferent(host::SimLink& sim, size_t byte) : sim_(sim), byte_(byte) {}
  bool open(std::string& error) override { return sim_.open(error); }
  void send(uint8_t byte, uint64_t start_us) override {
    sim_.send(byte, start_us);
    last_.push_back(byte);
    if (last_.size() > msg::kEod.size()) last_.erase(last_.begin());
    if (last_ == msg::kEod) sim_.synth().bank()[byte_] ^= 0x01;
  }
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override { sim_.receive(now_us, out); }
  uint64_t next_event_us() const override { return sim_.next_event_us(); }

 private:
  host::SimLink& sim_;
  size_t byte_;
  std::vector<uint8_t> last_;
};

class TransferCommands : public app_test::CommandLineTest {
 protected:
  // The synthesizer outlives each command's link: the command gets a pass-through to it.
  // kept_byte: a byte of the bank area the synthesizer keeps different after a load.
  void use_sim(const sim::Options& options = {}, long kept_byte = -1) {
    sim_ = std::make_unique<host::SimLink>(options);
    keeps_.reset();
    if (kept_byte >= 0) keeps_ = std::make_unique<KeepsOneByteDifferent>(*sim_, static_cast<size_t>(kept_byte));
    make_link = [this] { return std::make_unique<Through>(keeps_ ? *keeps_ : static_cast<machine::MidiLink&>(*sim_)); };
  }
  sim::Synth& synth() { return sim_->synth(); }
  std::unique_ptr<host::SimLink> sim_;
  std::unique_ptr<KeepsOneByteDifferent> keeps_;
};

TEST_F(TransferCommands, DumpWritesTheSynthesizersBank) {
  use_sim();
  const Bytes area = known_area(21);
  synth().set_bank(as_bank_area(area));
  const Result r = run({"dump", "b.d50", "--midi", "sim"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("sim", midi_asked);
  EXPECT_EQ(d50_file(area), read_file("b.d50"));
  const Result again = run({"dump", "b.syx", "--midi=sim"});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_EQ(bank_syx(area), read_file("b.syx"));
}

TEST_F(TransferCommands, LoadPutsTheBankIntoTheSynthesizerAndVerifyReadsItBack) {
  use_sim();
  const Bytes area = known_area(22);
  write_file("b.syx", bank_syx(area));
  const Result r = run({"load", "b.syx", "--verify", "--midi", "sim"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("verified: the synthesizer's bank equals b.syx\n", r.out);
  EXPECT_TRUE(as_bank_area(area) == synth().bank());
  EXPECT_EQ(136, synth().counters().dat);
  EXPECT_EQ(136, synth().counters().packets_sent);
}

TEST_F(TransferCommands, GetWritesTheTemporaryAreaAndSendPutsAPatchThere) {
  use_sim();
  const Bytes patch = patch_bytes(known_area(23), 17);
  sim::TempArea temp{};
  std::copy(patch.begin(), patch.end(), temp.begin());
  synth().set_temp(temp);
  EXPECT_EQ(0, run({"get", "p.vce", "--midi", "sim"}).status);
  EXPECT_EQ(vce_file(patch), read_file("p.vce"));

  const Bytes other = patch_bytes(known_area(24), 3);
  write_file("q.syx", chunked(other, 0, 448));  // one message: any chunking is taken
  const Result r = run({"send", "q.syx", "--midi", "sim"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(std::equal(other.begin(), other.end(), synth().temp().begin()));
}

TEST_F(TransferCommands, ProgramSendsOneProgramChangeOnTheUnitsChannelAndNothingElseButNotesOff) {
  rig::WireLink wire;
  make_link = [&wire] { return std::make_unique<Through>(wire); };
  EXPECT_EQ(0, run({"program", "5"}).status);
  EXPECT_EQ("", midi_asked);  // no --midi: the one port there is
  // The program change, then the All Notes Off that every orderly exit sends.
  EXPECT_EQ((Bytes{0xC0, 0x04, 0xB0, 0x7B, 0x00}), wire.sent_bytes());
  // A unit on channel 5 takes its channel messages there.
  wire.sent.clear();
  EXPECT_EQ(0, run({"program", "64", "--device", "5"}).status);
  EXPECT_EQ((Bytes{0xC4, 0x3F, 0xB4, 0x7B, 0x00}), wire.sent_bytes());
}

// One line says what failed and why, from what the transfer came to: not the screen's texts
// put together, nor the end of a status row they were written over.
TEST_F(TransferCommands, AFailedTransferExitsOneWithWhatFailedAndWhyAndWritesNothing) {
  struct Case {
    const char* what;
    sim::Options sim;
    std::vector<std::string> args;
    std::string err;
    long kept_byte = -1;
  };
  sim::Options bad_sum, silent, second_part_bad, first_part_cut, cut_dump;
  bad_sum.bad_checksum_packet = 37;
  bad_sum.fault_times = 3;  // one more than the retries
  silent.no_answer = true;
  second_part_bad.bad_checksum_packet = 1;
  first_part_cut.cut_short_packet = 0;
  cut_dump.cut_short_packet = 5;
  cut_dump.fault_times = 3;
  sim::Options rejects_early;
  rejects_early.reject_packet = 1;
  write_file("b.d50", d50_file(known_area(25)));
  const Case cases[] = {
      {"a bad checksum in packet 37 every time",
       bad_sum,
       {"dump", "new.d50"},
       "syxbox dump: packet 38 of 136 came with a bad checksum\n"},
      {"packet 5 cut short every time", cut_dump, {"dump", "new.d50"}, "syxbox dump: packet 6 of 136 came cut short\n"},
      {"no synthesizer answering a dump",
       silent,
       {"dump", "new.syx"},
       "syxbox dump: the synthesizer sent no bank (start B.Dump on it first)\n"},
      {"no synthesizer answering a load",
       silent,
       {"load", "b.d50"},
       "syxbox load: the synthesizer did not answer the request to load (start B.Load on it first); the "
       "synthesizer's bank is unchanged\n"},
      // The screen writes its texts over the load's status row here.
      {"a load rejected at packet 1",
       rejects_early,
       {"load", "b.d50"},
       "syxbox load: the synthesizer rejected packet 2 of 136; the synthesizer holds a mix of both banks\n"},
      {"no synthesizer answering a get",
       silent,
       {"get", "new.vce"},
       "syxbox get: the synthesizer did not answer the request for its patch\n"},
      {"a get whose second part has a bad sum",
       second_part_bad,
       {"get", "new.vce"},
       "syxbox get: the patch came with a bad checksum in its second part\n"},
      {"a get whose first part is cut short",
       first_part_cut,
       {"get", "new.syx"},
       "syxbox get: the patch came cut short in its first part\n"},
      // Data byte 17 of packet 90.
      {"a synthesizer that keeps one byte different from the load",
       {},
       {"load", "b.d50", "--verify"},
       "syxbox load: the bank dumped back differs from the bank loaded, from slot 90 on\n",
       90 * 256 + 17},
  };
  const auto before = entries();
  for (const Case& c : cases) {
    use_sim(c.sim, c.kept_byte);
    const Result r = run(c.args);
    EXPECT_EQ(1, r.status) << c.what;
    EXPECT_EQ(c.err, r.err) << c.what;
    EXPECT_EQ(before, entries()) << c.what;
    // A failed handshake transfer tells the synthesizer with RJC, and it leaves the transfer;
    // a verify that finds a difference followed a load and a dump that both ended well.
    EXPECT_EQ(c.args[0] == "get" || c.kept_byte >= 0 ? 0 : 1, synth().counters().rjc_received) << c.what;
    EXPECT_EQ(sim::Synth::State::Idle, synth().state()) << c.what;
  }
}

// The bar counts the packets as the transfer reaches them, each once (a packet sent or
// asked for again after an ERR included), through a load and then its dump back, and ends
// on one line.
TEST_F(TransferCommands, TheProgressBarCountsEachPacketOnceAndEndsItsLine) {
  sim::Options load_err, dump_bad_sum;
  load_err.err_packet = 12;
  dump_bad_sum.bad_checksum_packet = 90;
  struct Case {
    sim::Options sim;
    std::vector<std::string> args;
    std::vector<const char*> labels;
  };
  const Case cases[] = {
      {{}, {"load", "b.d50", "--verify"}, {"load", "verify"}},
      {load_err, {"load", "b.d50"}, {"load"}},
      {dump_bad_sum, {"dump", "d.d50"}, {"dump"}},
  };
  write_file("b.d50", d50_file(known_area(36)));
  progress = true;
  for (const Case& c : cases) {
    use_sim(c.sim);
    synth().set_bank(as_bank_area(known_area(37)));
    const Result r = run(c.args);
    ASSERT_EQ(0, r.status) << c.args[0] << ": " << r.err;
    std::vector<std::string> expected;
    for (const char* label : c.labels)
      for (int n = 0; n <= 136; ++n) {
        char draw[16];
        std::snprintf(draw, sizeof draw, "%-7s %3d", label, n);
        expected.push_back(draw);
      }
    // Each draw: "\rload    [####----]  12/136", the last followed by the line's end.
    std::vector<std::string> drawn;
    size_t at = 0;
    while ((at = r.err.find('\r', at)) != std::string::npos) {
      const size_t bar_end = r.err.find("] ", at);
      ASSERT_NE(std::string::npos, bar_end) << r.err.substr(at, 80);
      drawn.push_back(r.err.substr(at + 1, 8) + r.err.substr(bar_end + 2, 3));
      at = bar_end;
    }
    EXPECT_EQ(expected, drawn) << c.args[0];
    EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << c.args[0];
  }
  EXPECT_EQ(137, synth().counters().packets_sent) << "packet 91 asked for again";
}

// A synthesizer scripted on the wire: each message the program sends, once whole, is
// answered by the test (or not at all), 2 ms after its last byte.
struct ScriptedSynth {
  rig::WireLink wire;
  std::function<Bytes(const Bytes& message)> answer;
  Bytes message;
  ScriptedSynth() {
    wire.responder = [this](uint8_t b, uint64_t t) {
      if (b == 0xF0) message.clear();
      message.push_back(b);
      if (b != 0xF7 || message.size() < 5 || message[0] != 0xF0) return;
      const Bytes reply = answer(message);
      if (!reply.empty()) wire.arrive(t + 2000, reply);
    };
  }
};

// The command line's failures come from what the transfer returned, where the screens show
// a text and wait for a key: the command line's machine is given no key at any time.
TEST_F(TransferCommands, AGetOrALoadThatFailsIsToldFromItsOutcomeAndNoKeyIsEverGiven) {
  const Bytes patch = patch_bytes(known_area(34), 0);
  write_file("b.d50", d50_file(known_area(35)));
  // The first part of the patch, then nothing: the second part never comes.
  ScriptedSynth first_part_only;
  first_part_only.answer = [&](const Bytes& m) {
    return m[4] == 0x11 ? data_message(0x12, 0, patch.data(), 256) : Bytes{};
  };
  // ACK to the WSD and to packets 1 to 3; packet 4 is never answered.
  int dats = 0;
  ScriptedSynth silent_at_packet_4;
  silent_at_packet_4.answer = [&](const Bytes& m) {
    if (m[4] == 0x42 && ++dats > 3) return Bytes{};
    return m[4] == 0x40 || m[4] == 0x42 ? msg::kAck : Bytes{};
  };
  struct Case {
    ScriptedSynth* synth;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {&first_part_only, {"get", "p.vce"}, "syxbox get: the patch's second part did not come\n"},
      {&silent_at_packet_4,
       {"load", "b.d50"},
       "syxbox load: the synthesizer did not acknowledge packet 4 of 136; the synthesizer holds a mix of both "
       "banks\n"},
  };
  const auto before = entries();
  for (const Case& c : cases) {
    make_link = [&c] { return std::make_unique<Through>(c.synth->wire); };
    const Result r = run(c.args);
    EXPECT_EQ(1, r.status) << c.args[0];
    EXPECT_EQ(c.err, r.err) << c.args[0];
    EXPECT_EQ("", r.out) << c.args[0];
    EXPECT_EQ(0, screen_events) << c.args[0] << ": a key was given to the machine";
    EXPECT_EQ(before, entries()) << c.args[0];
  }
  // The load was given up with RJC after the packet that went unanswered.
  const Bytes sent = silent_at_packet_4.wire.sent_bytes();
  const Bytes dat = {0xF0, 0x41, 0x00, 0x14, 0x42};
  const auto last_dat = std::find_end(sent.begin(), sent.end(), dat.begin(), dat.end());
  EXPECT_NE(sent.end(), std::search(last_dat, sent.end(), msg::kRjc.begin(), msg::kRjc.end()));
  EXPECT_EQ(4, dats);
}

// A link that goes mid-transfer (the cable pulled, the synthesizer's port gone) is named in
// the failure: it was the wire that failed, not the synthesizer.
TEST_F(TransferCommands, ALinkLostMidTransferIsNamedInTheFailure) {
  use_sim();
  class Goes : public Through {
   public:
    using Through::Through;
    void receive(uint64_t now_us, std::vector<uint8_t>& out) override {
      if (!gone_) Through::receive(now_us, out);
      if (!gone_ && ++polls_ > 2000) gone_ = told_ = true;
    }
    std::string take_failure() override {
      if (!told_) return {};
      told_ = false;
      return "MIDI link lost: the test's link went";
    }
    uint64_t next_event_us() const override { return gone_ ? machine::kNever : Through::next_event_us(); }

   private:
    int polls_ = 0;
    bool gone_ = false, told_ = false;
  };
  make_link = [this] { return std::make_unique<Goes>(*sim_); };
  const Result r = run({"dump", "b.d50", "--midi", "sim"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("did not come (MIDI link lost: the test's link went)\n")) << r.err;
  EXPECT_FALSE(std::filesystem::exists("b.d50"));
}

// Every command that writes saves as the screens save (one way, through the files port):
// an old file keeps its mode, a link is written through to its target, and a file that a
// plain open for writing refuses is refused, as an ordinary user meets it (the port's
// fault double refuses the open; these tests run as root).
TEST_F(TransferCommands, EveryCommandThatWritesKeepsTheModeWritesThroughALinkAndRefusesAReadOnlyFile) {
  namespace fs = std::filesystem;
  use_sim();
  const Bytes area = known_area(31);
  synth().set_bank(as_bank_area(area));
  const Bytes temp_patch = patch_bytes(known_area(32), 0);
  sim::TempArea temp{};
  std::copy(temp_patch.begin(), temp_patch.end(), temp.begin());
  synth().set_temp(temp);
  write_file("in.d50", d50_file(area));
  write_file("p.vce", vce_file(patch_bytes(known_area(33), 5)));
  Bytes put_bank = area;
  const Bytes p5 = patch_bytes(known_area(33), 5);
  std::copy(p5.begin(), p5.end(), put_bank.begin() + 448 * 2);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    Bytes written;
  };
  const Case cases[] = {
      {{"convert", "in.d50", "OUT"}, "out.syx", bank_syx(area)},
      {{"extract", "in.d50", "9", "OUT"}, "out.vce", vce_file(patch_bytes(area, 8))},
      {{"put", "OUT", "3", "p.vce"}, "out.d50", d50_file(put_bank)},
      {{"dump", "OUT", "--midi", "sim"}, "out.d50", d50_file(area)},
      {{"get", "OUT", "--midi", "sim"}, "out.vce", vce_file(temp_patch)},
  };
  const Bytes old = {0x01, 0x02};
  for (const Case& c : cases) {
    auto args_for = [&](const std::string& out) {
      std::vector<std::string> a = c.args;
      for (auto& x : a)
        if (x == "OUT") x = out;
      return a;
    };
    const std::string what = c.args[0];
    // put reads its bank first: the old file is the bank it works on.
    const Bytes before = what == "put" ? d50_file(area) : old;
    // A 0600 file stays 0600 (and its owner).
    write_file(c.out, before);
    fs::permissions(c.out, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    Result r = run(args_for(c.out));
    EXPECT_EQ(0, r.status) << what << ": " << r.err;
    EXPECT_EQ(c.written, read_file(c.out)) << what;
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(c.out).permissions() & fs::perms::all) << what;
    // Through a link: the target gets the bytes, the link stays a link.
    const std::string target = "target-" + c.out, link = "link-" + c.out;
    write_file(target, before);
    fs::create_symlink(target, link);
    r = run(args_for(link));
    EXPECT_EQ(0, r.status) << what << ": " << r.err;
    EXPECT_TRUE(fs::is_symlink(link)) << what;
    EXPECT_EQ(c.written, read_file(target)) << what;
    // A file an ordinary user may not write: refused, kept, nothing left beside it.
    write_file(c.out, before);
    files_.make_read_only(c.out);
    const auto listed = entries();
    r = run(args_for(c.out));
    EXPECT_EQ(1, r.status) << what;
    EXPECT_EQ(1, r.err_lines()) << what << ": " << r.err;
    EXPECT_NE(std::string::npos, r.err.find("cannot write " + c.out + ": it may not be written"))
        << what << ": " << r.err;
    EXPECT_EQ(before, read_file(c.out)) << what;
    EXPECT_EQ(listed, entries()) << what;
    files_.clear_faults();
    for (const std::string& f : {c.out, target, link}) fs::remove(f);
  }
}

// An output that cannot be written is found before the synthesizer is spoken to, not after
// a 12 s dump: no link is opened and nothing is left behind.
TEST_F(TransferCommands, DumpAndGetRefuseAnOutputThatCannotBeWrittenBeforeTheTransfer) {
  use_sim();
  make_dir("dir.d50");
  write_file("ro.vce", {0x01});
  files_.make_read_only("ro.vce");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"dump", "no/such/dir/b.d50", "--midi", "sim"},
       "syxbox dump: cannot write no/such/dir/b.d50: no file may be made in no/such/dir/; nothing was asked of the "
       "synthesizer\n"},
      {{"dump", "dir.d50", "--midi", "sim"},
       "syxbox dump: cannot write dir.d50: not a regular file; nothing was asked of the synthesizer\n"},
      {{"get", "ro.vce", "--midi", "sim"},
       "syxbox get: cannot write ro.vce: it may not be written; nothing was asked of the synthesizer\n"},
  };
  const auto before = entries();
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(1, r.status) << c.args[1];
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_EQ(0, links_opened);
  EXPECT_EQ(0, synth().counters().packets_sent);
  EXPECT_EQ(before, entries());
  EXPECT_EQ(Bytes{0x01}, read_file("ro.vce"));
}

// A bad packet is asked for, or sent, again twice unless --retries says otherwise.
TEST_F(TransferCommands, DumpAndLoadGetOverABadPacketWithinTheirRetries) {
  const Bytes area = known_area(27);
  sim::Options bad_sum;
  bad_sum.bad_checksum_packet = 90;
  bad_sum.fault_times = 2;
  use_sim(bad_sum);
  synth().set_bank(as_bank_area(area));
  Result r = run({"dump", "b.d50", "--midi", "sim"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(d50_file(area), read_file("b.d50"));
  use_sim(bad_sum);
  r = run({"dump", "c.d50", "--retries", "1", "--midi", "sim"});
  EXPECT_EQ("syxbox dump: packet 91 of 136 came with a bad checksum\n", r.err);

  sim::Options err;
  err.err_packet = 12;
  for (bool paced : {false, true}) {
    use_sim(err);
    std::vector<std::string> args = {"load", "b.d50", "--midi", "sim"};
    if (paced) args.push_back("--paced");
    r = run(args);
    EXPECT_EQ(0, r.status) << paced << r.err;
    EXPECT_TRUE(as_bank_area(area) == synth().bank()) << paced;
  }
  use_sim(err);
  r = run({"load", "b.d50", "--retries=0", "--midi", "sim"});
  EXPECT_EQ(
      "syxbox load: the synthesizer asked for packet 13 of 136 again, past the retries; the synthesizer holds "
      "a mix of both banks\n",
      r.err);
  for (const char* bad : {"-1", "x", "100", ""}) {
    r = run({"dump", "d.d50", "--retries", bad});
    EXPECT_EQ(2, r.status) << bad;
    EXPECT_EQ(0u, r.err.rfind("syxbox dump: --retries needs a number from 0 to 99", 0)) << r.err;
  }
  EXPECT_EQ(2, run({"get", "p.vce", "--retries", "1"}).status);
}

// A synthesizer set to MIDI channel 5 answers on device byte 04h alone: the unit comes from
// --device or from the settings file, the command line's over the file's.
TEST_F(TransferCommands, TheUnitNumberFromTheOptionOrTheSettingsFileIsTheOneSpokenTo) {
  sim::Options unit5;
  unit5.device = 0x04;
  const Bytes area = known_area(28);
  write_file("b.d50", d50_file(area));
  struct Case {
    std::string file;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"", {"get", "p.vce"}, 1},  // unit 1 unless told
      {"", {"get", "p.vce", "--device", "5"}, 0},
      {"", {"get", "p.vce", "--device=5"}, 0},
      {"device = 5\n", {"dump", "d.d50"}, 0},
      {"device = 5\n", {"load", "b.d50"}, 0},
      {"device = 5\n", {"send", "p.vce"}, 0},
      {"device = 5\n", {"get", "p.vce", "--device", "6"}, 1},
      {"device = 3\n", {"load", "b.d50", "--device", "5"}, 0},
  };
  for (const Case& c : cases) {
    settings = cli::settings_from("config", true, c.file, nullptr);
    use_sim(unit5);
    const Result r = run(c.args);
    EXPECT_EQ(c.status, r.status) << c.file << c.args[0] << c.args.back() << r.err;
  }
  EXPECT_TRUE(as_bank_area(area) == synth().bank());
  EXPECT_EQ(2, run({"get", "p.vce", "--device", "0"}).status);
  EXPECT_EQ(2, run({"dump", "d.d50", "--device", "17"}).status);
}

TEST_F(TransferCommands, ProbeAsksEveryUnitInTurnAndNamesTheOneThatAnswered) {
  for (uint8_t device : {0x00, 0x04, 0x0F}) {
    sim::Options o;
    o.device = device;
    use_sim(o);
    const Result r = run({"probe", "--midi", "sim"});
    EXPECT_EQ(0, r.status) << r.err;
    const std::string unit = std::to_string(device + 1);
    char byte[8];
    std::snprintf(byte, sizeof byte, "%02Xh", device);
    EXPECT_EQ("the synthesizer answered as unit " + unit + " (device byte " + byte + ", MIDI channel " + unit +
                  "): --device " + unit + "\n",
              r.out);
    // One question a unit, up to the one that answered; the others' were not its own.
    EXPECT_EQ(1, synth().counters().rq1);
    EXPECT_EQ(device, synth().counters().foreign_received);
  }
  sim::Options silent;
  silent.no_answer = true;
  use_sim(silent);
  const Result none = run({"probe"});
  EXPECT_EQ(1, none.status);
  EXPECT_EQ("syxbox probe: no synthesizer answered on any unit number, 1 to 16\n", none.err);
  EXPECT_EQ(1 + 15, synth().counters().rq1 + synth().counters().foreign_received);
}

TEST_F(TransferCommands, ALinkThatCannotBeOpenedIsOneLineAndStatusOne) {
  write_file("b.d50", d50_file(known_area(26)));
  const Result r = run({"load", "b.d50", "--midi", "/dev/nothing"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("syxbox load: --midi /dev/nothing: cannot open: no such device\n", r.err);
}

}  // namespace
