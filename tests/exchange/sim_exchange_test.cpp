// The exchanges against the simulated synthesizer: a bank goes round trip byte for byte
// over every kind of link, a line shared with real-time bytes among them, and each of its
// faults ends as the operation says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bank/bank_image.h"
#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/exchange_fixture.h"
#include "exchange/get_patch.h"
#include "exchange/sysex.h"
#include "host/sim_link.h"
#include "machine/pc.h"

namespace {

using namespace syxbox;
using namespace xtest;
using Reason = machine::Halt::Reason;

// The go at a transfer's prompt.
void script_go(rig::Rig& r) {
  r.term.key_when(
      [&r] { return r.text(sx(2), sy(7), 11) == "Press Esc t" || r.text(sx(2), sy(9), 11) == "   OR Press"; }, 'g');
}

// The key a failure text waits for.
void script_failure_key(rig::Rig& r) {
  r.term.key_when(
      [&r] {
        return r.text(sx(3), sy(9), 13) == "    Press any" || r.text(sx(1), sy(3), 14) == " Press any key" ||
               r.text(sx(1), sy(4), 14) == " Press any key" || r.text(sx(1), sy(5), 14) == " Press any key" ||
               r.text(sx(1), sy(7), 14) == " Press any key";
      },
      'k');
}

// The bank area as the image holds it: the data bytes of the slots in order.
Bytes bank_area_of_image() {
  Bytes out;
  for (int p = 0; p < kSlotCount; ++p) {
    const int n = p == 135 ? 128 : 256;
    out.insert(out.end(), bank_slot(p) + 3, bank_slot(p) + 3 + n);
  }
  return out;
}

struct Link {
  const char* name;
  sim::Options options;
  // Shared with a clock or an active-sensing source: no reader may store the real-time
  // bytes, count them as header bytes or sum them.
  bool realtime() const { return options.realtime_every > 0 || options.active_sensing_us > 0; }
};

std::vector<Link> links() {
  sim::Options usb;
  usb.usb_bursts = true;
  sim::Options whole;
  whole.whole_messages = true;
  sim::Options slow;
  slow.latency_us = 40 * kMs;
  // A USB-serial adapter with its 16 ms latency timer, on a busy machine, before a late synth.
  sim::Options busy = usb;
  busy.usb_frame_us = 16 * kMs;
  busy.usb_jitter_us = 0;
  busy.stall_every = 100;
  busy.stall_us = 100 * kMs;
  busy.latency_us = 40 * kMs;
  std::vector<Link> out = {
      {"steady", {}}, {"usb bursts", usb}, {"whole messages", whole}, {"slow to answer", slow}, {"busy line", busy}};
  // Real-time bytes at their densest, and with idle-time active sensing and USB bursts.
  auto realtime = [&](const char* name, int every, uint64_t sensing_us, bool usb_bursts) {
    sim::Options o;
    o.realtime_every = every;
    o.active_sensing_us = sensing_us;
    o.usb_bursts = usb_bursts;
    out.push_back({name, o});
  };
  realtime("a real-time byte after every byte", 1, 0, false);
  realtime("one after every second byte, and sensing on an idle line", 2, 1 * kMs, false);
  realtime("one after every fifth byte, through USB bursts", 5, 0, true);
  realtime("sensing only, every 300 us of idle line", 0, 300, false);
  return out;
}

TEST(SimExchangeRoundTrip, DumpThenLoadGivesTheSynthesizerBackItsOwnBank) {
  for (const Link& l : links()) {
    host::SimLink link(l.options);
    rig::Rig r(rig::Options{.link = &link});
    sim::Synth& synth = link.synth();
    const sim::BankArea original = synth.bank();
    int dumped = -1, loaded = -1;
    r.term.key_when([&r] { return r.text(sx(2), sy(7), 11) == "Press Esc t"; }, 'g');
    r.term.key_when([&r] { return r.text(sx(2), sy(9), 11) == "   OR Press"; }, 'g');
    const machine::Halt h = r.run([&] {
      open_for_receiving();
      dumped = bulk_dump(bank_image);
      build_name_table(bank_image, name_table);
      if (dumped != 1) return;
      synth.bank().fill(0);
      pc::pause_ms(2000);  // the user starts the load on the synthesizer
      loaded = bulk_load(bank_image);
    });
    ASSERT_EQ(h.reason, Reason::Returned) << l.name;
    ASSERT_EQ(dumped, 1) << l.name;
    EXPECT_EQ(bank_area_of_image(), Bytes(original.begin(), original.end())) << l.name;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(std::string(name_table[i], 18), synth.memory().patch_name(i)) << l.name << i;
    // Each slot as a dump leaves it: its address, then the FFh end where the checksum was.
    for (int p = 0; p < kSlotCount; ++p) {
      const uint32_t address = 0x8000u + 256u * static_cast<uint32_t>(p);
      ASSERT_EQ(bank_slot(p)[0], address >> 14) << l.name << " slot " << p;
      ASSERT_EQ(bank_slot(p)[2], address & 0x7F) << l.name << " slot " << p;
      ASSERT_EQ(bank_slot(p)[p == 135 ? 131 : 259], 0xFF) << l.name << " slot " << p;
    }
    EXPECT_EQ(loaded, 1) << l.name;
    EXPECT_TRUE(synth.bank() == original) << l.name << ": the bank came back byte for byte";
    EXPECT_EQ(synth.counters().dat_bad, 0) << l.name;
    if (l.realtime()) {
      EXPECT_GT(synth.realtime_sent(), 100) << l.name << ": the line carried real-time bytes";
    }
  }
}

TEST(SimExchangeRoundTrip, GetPatchBringsTheTemporaryAreaOverEveryLink) {
  for (const Link& l : links()) {
    host::SimLink link(l.options);
    rig::Rig r(rig::Options{.link = &link});
    int result = -1;
    r.run([&] {
      open_for_receiving();
      result = get_patch();
      rx_to_rows();
    });
    EXPECT_EQ(result, 1) << l.name;
    EXPECT_FALSE(r.screen_contains("ERROR")) << l.name << ": a checksum summed a byte not its own";
    const sim::TempArea& temp = link.synth().temp();
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], temp[k]) << l.name << " " << k;
    // The records as received: address, data, checksum, F7h, and nothing else.
    EXPECT_EQ(rx_patch[0][0], 0x00) << l.name;
    EXPECT_EQ(rx_patch[1][1], 0x02) << l.name;
    EXPECT_EQ(rx_patch[0][260], 0xF7) << l.name;
    EXPECT_EQ(rx_patch[1][196], 0xF7) << l.name;
    if (l.realtime()) {
      EXPECT_GT(link.synth().realtime_sent(), 0) << l.name;
    }
  }
}

// The synthesizer's EOD after the dump's last ACK is no answer to the next request.
TEST(SimExchangeRoundTrip, AGetRightAfterADumpTakesThePatch) {
  for (const Link& l : links()) {
    host::SimLink link(l.options);
    rig::Rig r(rig::Options{.link = &link});
    r.term.key_when([&r] { return r.text(sx(2), sy(7), 11) == "Press Esc t"; }, 'g');
    int dumped = -1, got = -1;
    r.run([&] {
      open_for_receiving();
      dumped = bulk_dump(bank_image);
      got = get_patch();
      rx_to_rows();
    });
    EXPECT_EQ(dumped, 1) << l.name;
    EXPECT_EQ(got, 1) << l.name;
    const sim::TempArea& temp = link.synth().temp();
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], temp[k]) << l.name << " " << k;
  }
}

// What each fault of the synthesizer does to each operation.
struct FaultCase {
  const char* name;
  sim::Options options;
  int get_result, dump_result, load_result;
  const char* get_text;  // shown by get patch (empty: none)
};

std::vector<FaultCase> fault_cases() {
  std::vector<FaultCase> cases;
  auto add = [&](const char* name, auto set, int g, int d, int lo, const char* text) {
    sim::Options o;
    set(o);
    cases.push_back({name, o, g, d, lo, text});
  };
  add(
      "no answer", [](sim::Options& o) { o.no_answer = true; }, 0, 0, 0, "Did not receive second MIDI signature.");
  add(
      "bad checksum in packet 1", [](sim::Options& o) { o.bad_checksum_packet = 1; }, 0, 0, 1, "checksum2 ERROR !");
  add(
      "cut short in packet 1", [](sim::Options& o) { o.cut_short_packet = 1; }, 0, 0, 1, "checksum2 ERROR !");
  add(
      "a data byte damaged in packet 1", [](sim::Options& o) { o.damaged_packet = 1, o.damaged_byte = 10; }, 0, 0, 1,
      "checksum2 ERROR !");
  // Nothing can tell it from a good patch: the byte is held as it came.
  add(
      "a data byte damaged in packet 1, its sum made again",
      [](sim::Options& o) { o.damaged_packet = 1, o.damaged_byte = 10, o.damage_passes_sum = true; }, 1, 1, 1, "");
  add(
      "stray bytes", [](sim::Options& o) { o.stray_bytes = true; }, 1, 1, 1, "");
  add(
      "foreign messages first", [](sim::Options& o) { o.foreign_sysex = true; }, 1, 1, 1, "");
  add(
      "real-time bytes among the data", [](sim::Options& o) { o.realtime_every = 7; }, 1, 1, 1, "");
  add(
      "active sensing", [](sim::Options& o) { o.active_sensing_us = 3 * kMs; }, 1, 1, 1, "");
  add(
      "a rejection at packet 0", [](sim::Options& o) { o.reject_packet = 0; }, 1, 0, 0, "");
  add(
      "a rejection at the last packet", [](sim::Options& o) { o.reject_packet = 135; }, 1, 0, 0, "");
  add(
      "an ERR at the last packet", [](sim::Options& o) { o.err_packet = 135; }, 1, 0, 0, "");
  add(
      "silence at packet 0", [](sim::Options& o) { o.silent_packet = 0; }, 1, 0, 0, "");
  add(
      "busy 400 ms before a handshake", [](sim::Options& o) { o.busy_us = 400 * kMs; }, 1, 1, 1, "");
  add(
      "150 ms late, 30 ms jitter",
      [](sim::Options& o) {
        o.latency_us = 150 * kMs;
        o.latency_jitter_us = 30 * kMs;
      },
      1, 1, 1, "");
  add(
      "100 ms stalls inside every message",
      [](sim::Options& o) {
        o.stall_every = 64;
        o.stall_us = 100 * kMs;
      },
      1, 1, 1, "");
  return cases;
}

TEST(SimExchangeFaults, EachFaultEndsEachOperationAsItShould) {
  for (const FaultCase& c : fault_cases()) {
    int results[3] = {-1, -1, -1};
    bool text_seen = false;
    for (int op = 0; op < 3; ++op) {
      host::SimLink link(c.options);
      rig::Rig r(rig::Options{.link = &link});
      if (op > 0) script_go(r);
      script_failure_key(r);
      const machine::Halt h = r.run([&] {
        open_for_receiving();
        if (op == 0) {
          results[0] = get_patch();
          return;
        }
        // A good bank to send, whatever the fault does to the dump.
        hold_dumped_bank();
        if (op == 1) results[1] = bulk_dump(bank_image);
        else results[2] = bulk_load(bank_image);
      });
      ASSERT_EQ(h.reason, Reason::Returned) << c.name << " op " << op;
      if (op == 0 && *c.get_text) text_seen = r.screen_contains(c.get_text);
      if (op == 1 && c.dump_result == 0) {
        EXPECT_EQ(r.text(sx(3), sy(6), 26), "Check MIDI-Synth Operation") << c.name;
      }
      if (op == 2 && c.load_result == 0) {
        EXPECT_TRUE(r.screen_contains(" Did not receive MIDI ACK signature ")) << c.name;
      }
    }
    EXPECT_EQ(results[0], c.get_result) << c.name << ": get patch";
    EXPECT_EQ(results[1], c.dump_result) << c.name << ": bulk dump";
    EXPECT_EQ(results[2], c.load_result) << c.name << ": bulk load";
    if (*c.get_text && std::string(c.get_text).rfind("checksum", 0) != 0) {
      EXPECT_TRUE(text_seen) << c.name;
    }
  }
}

// A handshake transfer with bad packets asked for, or sent, again: one transfer on its own
// synthesizer, with the go and the failure's key scripted.
struct Retrying {
  explicit Retrying(const sim::Options& options, bool failure_key = true)
      : link(options), r(rig::Options{.link = &link}) {
    script_go(r);
    if (failure_key) script_failure_key(r);
  }
  void dump(int retries) {
    r.run([&] {
      open_for_receiving();
      handshake_retries = retries;
      result = bulk_dump(bank_image);
    });
  }
  void load(int retries, bool gated) {
    r.run([&] {
      open_for_receiving();
      hold_dumped_bank(3);
      handshake_retries = retries;
      load_gated = gated;
      loaded = bank_area_of_image();
      result = bulk_load(bank_image);
    });
  }
  // Messages of that name the synthesizer received.
  int received(const char* name) {
    int n = 0;
    for (const sim::LogEntry& e : link.synth().log().entries()) n += e.dir == sim::Dir::In && e.name == name;
    return n;
  }
  host::SimLink link;
  rig::Rig r;
  int result = -1;
  Bytes loaded;
};

enum class Fault { BadSum, Cut, Silent };

void set_fault(sim::Options& o, Fault fault, int packet, int times) {
  (fault == Fault::BadSum ? o.bad_checksum_packet
   : fault == Fault::Cut  ? o.cut_short_packet
                          : o.silent_packet) = packet;
  o.fault_times = times;
}

// The whole image a dump with no fault leaves, for comparison.
std::vector<uint8_t> clean_dump_image(const sim::Options& options) {
  Retrying clean(options);
  clean.dump(0);
  EXPECT_EQ(clean.result, 1);
  return std::vector<uint8_t>(bank_image, bank_image + kBankImageBytes);
}

TEST(HandshakeRetries, ADumpAsksForABadPacketAgainAndEndsWithTheSynthesizersBank) {
  for (const Link& l : links()) {
    const std::vector<uint8_t> clean = clean_dump_image(l.options);
    for (Fault fault : {Fault::BadSum, Fault::Cut, Fault::Silent}) {
      for (int packet : {37, 0, 135}) {
        for (int times : {1, 2}) {
          SCOPED_TRACE(testing::Message()
                       << l.name << ", fault " << int(fault) << " at packet " << packet << ", " << times << " times");
          sim::Options o = l.options;
          set_fault(o, fault, packet, times);
          Retrying t(o);
          t.dump(2);
          ASSERT_EQ(t.result, 1);
          EXPECT_TRUE(std::equal(clean.begin(), clean.end(), bank_image)) << "the image as a clean dump leaves it";
          const sim::BankArea& bank = t.link.synth().bank();
          EXPECT_EQ(bank_area_of_image(), Bytes(bank.begin(), bank.end()));
          EXPECT_EQ(t.received("ERR"), times);
          EXPECT_EQ(t.received("RJC"), 0);
          EXPECT_EQ(t.link.synth().counters().acks_received, 136);
        }
        if (std::string(l.name) != "steady") break;  // one packet is enough on the others
      }
    }
  }
}

// The first packet comes after the first wait has ended: asked again only once it has
// passed, it is not taken for its own second sending.
TEST(HandshakeRetries, APacketLaterThanItsWaitIsLetPassBeforeItIsAskedAgain) {
  sim::Options o;
  o.busy_us = 2150 * kMs;
  const std::vector<uint8_t> clean = clean_dump_image({});
  Retrying t(o);
  t.dump(2);
  ASSERT_EQ(t.result, 1);
  EXPECT_TRUE(std::equal(clean.begin(), clean.end(), bank_image));
  EXPECT_EQ(t.received("ERR"), 1);
}

TEST(HandshakeRetries, ADumpWhosePacketStaysBadOrIsRejectedFailsWithRjcAndTheFault) {
  struct Case {
    const char* name;
    Fault fault;
    int times, retries;
    const char* text;
  };
  const Case cases[] = {
      {"a bad sum three times", Fault::BadSum, 3, 2, "    Checksum1 ERR  "},
      {"cut short three times", Fault::Cut, 3, 2, "  Packet cut short "},
      {"silent three times", Fault::Silent, 3, 2, "  Packet timed out "},
      {"a bad sum, no retries", Fault::BadSum, 1, 0, "    Checksum1 ERR  "},
      {"silent once, no retries", Fault::Silent, 1, 0, "  Packet timed out "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options o;
    set_fault(o, c.fault, 37, c.times);
    Retrying t(o);
    t.dump(c.retries);
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.received("ERR"), c.retries);
    EXPECT_EQ(t.received("RJC"), 1);
    EXPECT_EQ(t.link.synth().counters().acks_received, 37);
    EXPECT_EQ(t.link.synth().state(), sim::Synth::State::Idle);
    EXPECT_EQ(t.r.text(sx(3), sy(5), 19), c.text);
    EXPECT_EQ(t.r.text(sx(3), sy(6), 26), "Check MIDI-Synth Operation");
  }
  sim::Options rejecting;
  rejecting.reject_packet = 37;
  Retrying t(rejecting);
  t.dump(2);
  EXPECT_EQ(t.result, 0);
  EXPECT_EQ(t.received("ERR"), 0) << "a rejection is not asked again";
}

// However many times it might ask, the key ends the dump at once.
TEST(HandshakeRetries, AKeyEndsADumpWaitingForAPacketAskedAgain) {
  sim::Options o;
  set_fault(o, Fault::Silent, 37, 1000);
  Retrying t(o, false);
  t.r.term.key_when([&t] { return t.r.text(sx(2), sy(8), 11) == "Packet  38 "; }, 'x');
  t.dump(99);
  EXPECT_EQ(t.result, 0);
  EXPECT_LE(t.received("ERR"), 1);
  EXPECT_TRUE(t.r.term.script_done());
}

TEST(HandshakeRetries, ALoadSendsAPacketAgainOnErrAndTheSynthesizerHoldsTheBank) {
  for (bool gated : {false, true}) {
    for (int packet : {0, 70, 135}) {
      for (int times : {1, 2}) {
        SCOPED_TRACE(testing::Message() << (gated ? "gated" : "paced") << ", ERR at " << packet << " " << times
                                        << " times");
        sim::Options o;
        o.err_packet = packet;
        o.fault_times = times;
        Retrying t(o);
        t.load(2, gated);
        EXPECT_EQ(t.result, 1);
        const sim::BankArea& bank = t.link.synth().bank();
        EXPECT_EQ(t.loaded, Bytes(bank.begin(), bank.end()));
        EXPECT_EQ(t.received("DAT"), 136 + times);
        EXPECT_EQ(t.link.synth().counters().err_sent, times);
        EXPECT_EQ(t.received("EOD"), 1);
      }
    }
  }
}

// An ERR past the retries, a rejection, silence: the load ends with the screens' text.
TEST(HandshakeRetries, ALoadFailsOpenlyOnErrPastTheRetriesRjcOrSilence) {
  struct Case {
    const char* name;
    void (*set)(sim::Options&);
    int retries;
    int dats;  // the synthesizer received
  };
  const Case cases[] = {
      {"ERR three times", [](sim::Options& o) { o.err_packet = 40, o.fault_times = 3; }, 2, 43},
      {"ERR once, no retries", [](sim::Options& o) { o.err_packet = 40; }, 0, 41},
      {"a rejection", [](sim::Options& o) { o.reject_packet = 40; }, 2, 41},
      {"silence", [](sim::Options& o) { o.silent_packet = 40; }, 2, 41},
      {"no answer", [](sim::Options& o) { o.no_answer = true; }, 2, 0},
  };
  for (bool gated : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (gated ? "gated, " : "paced, ") << c.name);
      sim::Options o;
      c.set(o);
      Retrying t(o);
      t.load(c.retries, gated);
      EXPECT_EQ(t.result, 0);
      EXPECT_EQ(t.received("DAT"), c.dats);
      EXPECT_EQ(t.received("EOD"), 0);
      EXPECT_TRUE(t.r.screen_contains(" Did not receive MIDI ACK signature "));
    }
  }
}

// Gated, the load waits for each answer however the line delays it, and for nothing else.
TEST(HandshakeRetries, AGatedLoadDeliversTheBankOverEveryLinkAtTheWiresPace) {
  std::vector<Link> lines = links();
  sim::Options jitter;
  jitter.latency_us = 30 * kMs;
  jitter.latency_jitter_us = 40 * kMs;
  jitter.seed = 7;
  lines.push_back({"late with jitter", jitter});
  for (const Link& l : lines) {
    SCOPED_TRACE(l.name);
    Retrying t(l.options);
    t.load(0, true);
    ASSERT_EQ(t.result, 1);
    const sim::BankArea& bank = t.link.synth().bank();
    EXPECT_EQ(t.loaded, Bytes(bank.begin(), bank.end()));
    EXPECT_EQ(t.link.synth().counters().dat_bad, 0);
  }
  // On a steady line the wire sets the time: the bytes of the packets and their ACKs and
  // one latency a packet, within 5 %; paced, the packets and 35 ms of pauses each.
  const uint64_t floor_us = (36048 + 136 * 6) * 320 + 136 * 2000;
  for (bool gated : {true, false}) {
    Retrying t({});
    t.load(0, gated);
    EXPECT_EQ(t.result, 1);
    if (gated) EXPECT_LT(t.r.now_us(), floor_us * 105 / 100) << floor_us;
    else EXPECT_GT(t.r.now_us(), 36048 * 320 + 136 * 35 * kMs);
  }
}

}  // namespace
