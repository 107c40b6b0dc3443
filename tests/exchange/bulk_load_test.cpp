// The handshake load from the bank image: what goes on the wire, the ACK test and its
// texts, every way out, slots without their marker, and the refusal with no bank held.
#include "exchange/bulk_load.h"

#include <gtest/gtest.h>

#include <cstring>

#include "exchange/exchange_fixture.h"
#include "exchange/sysex.h"
#include "state/menu_actions.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using namespace xtest;
using Reason = machine::Halt::Reason;

void fill_bank_as_dumped() {
  std::memset(bank_image, 0x66, sizeof bank_image);
  hold_dumped_bank();
}

// The go once the warning stands, or at go_at_us; then the key a failure awaits.
void script_keys(rig::Rig& r, bool failure_key = true, uint64_t go_at_us = 0) {
  if (go_at_us) r.term.key('g', go_at_us);
  else r.term.key_when([&r] { return r.text(sx(2), sy(9), 11) == "   OR Press"; }, 'g');
  if (failure_key)
    r.term.key_when(
        [&r] { return r.text(sx(1), sy(5), 14) == " Press any key" || r.text(sx(1), sy(7), 14) == " Press any key"; },
        'k');
}

int run_load(rig::Rig& r, const std::function<void()>& prepare = fill_bank_as_dumped) {
  int result = -1;
  const machine::Halt h = r.run([&] {
    open_for_receiving();
    prepare();
    result = bulk_load(bank_image);
  });
  EXPECT_EQ(h.reason, Reason::Returned);
  return result;
}

TEST(BulkLoadWire, AWholeBankGoesOutAsTheTableSaysWithItsPauses) {
  // Nothing waiting; or the end of a transfer before, come while the warning stands, which
  // is no answer to the WSD.
  for (const Bytes& waiting : {Bytes{}, msg::kRjc}) {
    SCOPED_TRACE(waiting.empty() ? "nothing waiting" : "an RJC come while the warning stands");
    rig::Rig r;
    LoadingSynth synth(r.wire);
    if (!waiting.empty()) r.wire.arrive(10 * kMs, waiting);
    script_keys(r, true, waiting.empty() ? 0 : 50 * kMs);
    ASSERT_EQ(run_load(r), 1);
    Bytes expected = tmpl(wsd_request);
    for (int p = 0; p < 136; ++p) {
      const Bytes dat = message(0x42, packet_body(p));
      expected.insert(expected.end(), dat.begin(), dat.end());
    }
    const Bytes eod = tmpl(eod_message);
    expected.insert(expected.end(), eod.begin(), eod.end());
    ASSERT_EQ(r.wire.sent_bytes(), expected);
    EXPECT_EQ(synth.eods, 1);
    // Message starts: the pauses between the end of one message and the start of the next.
    const auto& s = r.wire.sent;
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i].value == 0xF0) starts.push_back(i);
    ASSERT_EQ(starts.size(), 138u);
    auto pause_before = [&](size_t m) { return s[starts[m]].t_us - s[starts[m] - 1].t_us; };
    EXPECT_GE(pause_before(1), 45 * kMs) << "25 ms after the WSD, 20 before the packet";
    for (size_t m = 2; m < 137; ++m) ASSERT_GE(pause_before(m), 35 * kMs) << m;
    EXPECT_GE(pause_before(137), 40 * kMs) << "15 ms and the test, 25 ms before EOD";
    EXPECT_EQ(text_window().x2, 80);
    EXPECT_EQ(text_attr(), 0x1F);
  }
}

TEST(BulkLoadWire, EscAtTheWarningSendsNothing) {
  rig::Rig r;
  LoadingSynth synth(r.wire);
  r.term.key_when([&r] { return r.text(sx(2), sy(9), 11) == "   OR Press"; }, 27);
  EXPECT_EQ(run_load(r), 0);
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_EQ(text_window().y2, 25);
  EXPECT_EQ(text_attr(), 0x1F);
}

TEST(BulkLoadRefusal, AnImageThatIsNotAWholeBankIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* why;
  };
  const Case cases[] = {
      {"slot 4 without its marker", [] { bank_slot(4)[259] = 0x11; }, "packet 5 has wrong length."},
      {"slot 135 without its marker, the image's last bytes", [] { std::memset(bank_slot(135) + 131, 0x22, 129); },
       "packet 136 has wrong length."},
      {"slot 20 all 11h", [] { std::memset(bank_slot(20), 0x11, kSlotBytes); }, "packet 21 has wrong address."},
      {"slot 7 at slot 6's address", [] { bank_slot(7)[1] = 0x0C; }, "packet 8 has wrong address."},
      {"a byte 90h in slot 9", [] { bank_slot(9)[50] = 0x90; }, "packet 10 has a byte of 80h or above."},
      {"nothing held", [] { std::memset(bank_image, 0, sizeof bank_image); }, "packet 1 has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    LoadingSynth synth(r.wire);
    r.term.key_when([&r] { return r.text(sx(2), sy(9), 14) == " Press any key"; }, 'k');
    EXPECT_EQ(run_load(r,
                       [&] {
                         fill_bank_as_dumped();
                         c.spoil();
                       }),
              0);
    EXPECT_TRUE(r.wire.sent.empty());
    EXPECT_EQ(r.text(sx(2), sy(2), 29), "THE BANK HELD CANNOT BE SENT:");
    EXPECT_EQ(r.text(sx(2), sy(4), static_cast<int>(std::strlen(c.why))), c.why);
    EXPECT_EQ(r.text(sx(2), sy(5), 30), "Nothing was sent to the Synth.");
    EXPECT_TRUE(r.term.script_done()) << "a key was awaited";
    EXPECT_EQ(text_window().x1, 1);
    EXPECT_EQ(text_attr(), 0x1F);
  }
}

TEST(BulkLoadFailure, MissingOrWrongAnswersShowTheTextsWhereTheCursorWasWhatTheSynthHoldsAndSendRjc) {
  struct Case {
    const char* name;
    bool synth;
    int bad;       // the DAT answered by `answer`; -1: the WSD
    Bytes answer;  // instead of the ACK
    int first_row;
  };
  const Case cases[] = {
      {"no synthesizer", false, -1, {}, 5},
      {"no answer to the WSD", true, -1, {}, 5},
      {"a rejection of the WSD", true, -1, kRjc, 3},
      {"no answer to packet 0", true, 0, {}, 5},
      {"a rejection of packet 0", true, 0, kRjc, 3},
      {"no answer to packet 3", true, 3, {}, 5},
      {"a rejection of packet 3", true, 3, kRjc, 3},
      {"an ERR for packet 3", true, 3, kErr, 3},
      {"a rejection of the last packet", true, 135, kRjc, 3},
      {"an ERR for the last packet", true, 135, kErr, 3},
      {"a stray byte for packet 3", true, 3, {0x05}, 5},
      {"a message cut after F0 for packet 3", true, 3, {0xF0}, 5},
      {"a message cut after two bytes for packet 3", true, 3, {0xF0, 0x41, 0x00}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    LoadingSynth synth(r.wire);
    if (!c.synth) synth.answer = nullptr;
    if (c.bad < 0) synth.wsd_reply = c.answer;
    synth.reply = [&c](int p) { return p == c.bad ? c.answer : kAck; };
    script_keys(r);
    EXPECT_EQ(run_load(r), 0);
    // Whole rows: nothing of the status row they were written over is left beside them.
    auto row = [](const char* text) { return text + std::string(46 - std::string(text).size(), ' '); };
    EXPECT_EQ(r.text(sx(1), sy(c.first_row), 46), row(" Did not receive MIDI ACK signature "));
    EXPECT_EQ(r.text(sx(1), sy(c.first_row + 1), 46), row(" Check MIDI operation "));
    EXPECT_EQ(r.text(sx(1), sy(c.first_row + 2), 46), row(" Press any key to return to main menu  "));
    EXPECT_TRUE(r.term.script_done()) << "a key was awaited";
    // What the synthesizer holds: the packets before the bad one, which it acknowledged.
    const int stopped_at = c.bad < 0 ? 1 : c.bad + 1;
    const std::string at = "Load stopped at packet " + std::to_string(stopped_at) + " of 136: ";
    EXPECT_EQ(r.text(sx(2), sy(9), static_cast<int>(at.size())), at);
    EXPECT_EQ(r.text(sx(2), sy(10), 41), stopped_at == 1 ? "the synthesizer's bank is unchanged      "
                                                         : "the synthesizer holds a mix of both banks");
    const auto messages = split_messages(r.wire.sent_bytes());
    ASSERT_EQ(messages.size(), static_cast<size_t>(1 + c.bad + 1 + 1)) << "the WSD, the packets up to the bad one, RJC";
    EXPECT_EQ(messages[messages.size() - 2][4], c.bad < 0 ? 0x40 : 0x42);
    EXPECT_EQ(messages.back(), kRjc) << "the synthesizer leaves its receive mode; no EOD";
    EXPECT_EQ(text_window().x1, 1);
    EXPECT_EQ(text_attr(), 0x1F);
  }
}

// A synthesizer slower than the 15 ms pause: each answer is still paired with its packet.
TEST(BulkLoadTiming, LateAnswersArePairedWithTheirPackets) {
  for (uint64_t latency_ms : {20, 40, 150}) {
    for (bool reject_last : {false, true}) {
      SCOPED_TRACE(testing::Message() << latency_ms << " ms, " << (reject_last ? "last rejected" : "all acknowledged"));
      rig::Rig r;
      LoadingSynth synth(r.wire);
      synth.latency_us = latency_ms * kMs;
      synth.reply = [reject_last](int p) { return reject_last && p == 135 ? kRjc : kAck; };
      script_keys(r);
      EXPECT_EQ(run_load(r), reject_last ? 0 : 1);
      EXPECT_EQ(synth.dats.size(), 136u);
      EXPECT_EQ(synth.eods, reject_last ? 0 : 1);
      EXPECT_EQ(r.screen_contains(" Did not receive MIDI ACK signature "), reject_last);
    }
  }
}

TEST(BulkLoadKey, AKeyDuringPacketTenEndsAfterItsTestWithRjcAndSaysWhatTheSynthHolds) {
  // Packet 10 is the eleventh message after the WSD; a first run tells when it goes out.
  uint64_t packet10_us = 0;
  {
    rig::Rig r;
    LoadingSynth synth(r.wire);
    script_keys(r, false);
    ASSERT_EQ(run_load(r), 1);
    packet10_us = synth.received_at[11];
  }
  ProbedWire link;
  rig::Rig r(rig::Options{.link = &link});
  LoadingSynth synth(link.wire);
  script_keys(r, false);
  key_at(r, link, 'x', packet10_us - 40 * kMs);
  std::string stopped;
  r.term.key_when(
      [&] {
        if (r.text(sx(1), sy(6), 22) != " Press any key to retu") return false;
        stopped = r.text(sx(2), sy(3), 42) + "|" + r.text(sx(2), sy(4), 41);
        return true;
      },
      'k');
  EXPECT_EQ(run_load(r), 0);
  EXPECT_EQ(synth.dats.size(), 11u);
  EXPECT_EQ(synth.eods, 0);
  ASSERT_FALSE(synth.received.empty());
  EXPECT_EQ(synth.received.back(), kRjc) << "the synthesizer leaves its receive mode";
  EXPECT_EQ(stopped, "Load stopped by a key at packet 12 of 136:|the synthesizer holds a mix of both banks");
  EXPECT_TRUE(r.term.script_done());
  EXPECT_TRUE(r.pc->keyboard().keys.empty()) << "the key is the transfer's, not the menu's";
  EXPECT_EQ(text_window().x1, 1);
  EXPECT_EQ(text_window().y2, 25);
  EXPECT_EQ(text_attr(), 0x1F);
}

TEST(BulkLoadProgress, TheLastPacketShowsItsNumberAndASecondLeft) {
  rig::Rig r;
  LoadingSynth synth(r.wire);
  script_keys(r);
  ASSERT_EQ(run_load(r), 1);
  EXPECT_EQ(r.text(sx(2), sy(8), 35), "Packet 136 of 136   about  1 s left");
}

TEST(BulkLoadMenu, NoBankHeldIsRefusedAndNothingIsSent) {
  ProbedWire link;
  rig::Rig r(rig::Options{.link = &link});
  bool seen = false;
  link.probe = [&](uint64_t) { seen |= r.text(20, 8, 35) == " You must get or load a bank first "; };
  std::string before;
  r.run([&] {
    open_for_receiving();
    print_formatted("menu");
    before = r.screen_text();
    bank_in_synth = 0;
    menu_bulk_load();
  });
  EXPECT_TRUE(seen);
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_EQ(bank_in_synth, 0);
  EXPECT_EQ(r.screen_text(), before);
  EXPECT_EQ(text_attr(), 0x1F);
}

TEST(BulkLoadMenu, ASuccessSetsBankInSynthAndLeavesBankReady) {
  rig::Rig r;
  LoadingSynth synth(r.wire);
  script_keys(r);
  std::string before;
  r.run([&] {
    open_for_receiving();
    print_formatted("menu");
    before = r.screen_text();
    fill_bank_as_dumped();
    bank_ready = 1;
    bank_in_synth = 0;
    menu_bulk_load();
  });
  EXPECT_EQ(bank_in_synth, 1);
  EXPECT_EQ(bank_ready, 1);
  EXPECT_EQ(synth.eods, 1);
  EXPECT_EQ(above_foot(r.screen_text()), above_foot(before));
  EXPECT_EQ(foot_row(r.screen_text()), foot_saying("Bank loaded into the synthesizer"));
}

}  // namespace
