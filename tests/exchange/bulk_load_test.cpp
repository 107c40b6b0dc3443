// The handshake load from the bank image: what goes on the wire, the ACK test and its
// texts, every way out, slots without their marker, and the refusal with no bank held.
#include "exchange/bulk_load.h"

#include <gtest/gtest.h>

#include <cstring>

#include "exchange/exchange_fixture.h"
#include "exchange/sysex.h"
#include "shell/menu_actions.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using namespace xtest;
using Reason = machine::Halt::Reason;

int sx(int col) { return 15 + col; }
int sy(int row) { return 3 + row; }

const Bytes kAck{0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7};

// The image as a good dump leaves it.
void fill_bank_as_dumped() {
  std::memset(bank_image, 0x66, sizeof bank_image);
  for (int p = 0; p < kSlotCount; ++p) {
    const Bytes body = packet_body(p);
    std::memcpy(bank_slot(p), body.data(), body.size());
    bank_slot(p)[body.size()] = 0xFF;
    if (body.size() < 259) bank_slot(p)[body.size() + 1] = 0xF7;
  }
}

void script_keys(rig::Rig& r, bool failure_key = true) {
  r.term.key_when([&r] { return r.text(sx(2), sy(9), 11) == "   OR Press"; }, 'g');
  if (failure_key)
    r.term.key_when([&r] { return r.text(sx(1), sy(5), 14) == " Press any key" || r.text(sx(1), sy(7), 14) == " Press any key"; }, 'k');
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
  rig::Rig r;
  LoadingSynth synth(r.wire);
  script_keys(r);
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

TEST(BulkLoadWire, EscAtTheWarningSendsNothing) {
  rig::Rig r;
  LoadingSynth synth(r.wire);
  r.term.key(27);
  EXPECT_EQ(run_load(r), 0);
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_EQ(text_window().y2, 25);
  EXPECT_EQ(text_attr(), 0x1F);
}

TEST(BulkLoadWire, ASlotWithoutItsMarkerIsCutAtTheSlotsEnd) {
  rig::Rig r;
  LoadingSynth synth(r.wire);
  script_keys(r);
  ASSERT_EQ(run_load(r, [] {
              fill_bank_as_dumped();
              std::memset(bank_slot(4), 0x11, kSlotBytes);
              std::memset(bank_slot(135), 0x22, kSlotBytes);  // the image's last bytes
            }),
            1);
  ASSERT_EQ(synth.dats.size(), 136u);
  EXPECT_EQ(synth.dats[4], message(0x42, Bytes(260, 0x11)));
  EXPECT_EQ(synth.dats[135], message(0x42, Bytes(260, 0x22)));
  EXPECT_EQ(synth.dats[5], message(0x42, packet_body(5)));
}

TEST(BulkLoadFailure, MissingOrWrongAnswersShowTheTextsWhereTheCursorWas) {
  struct Case {
    const char* name;
    bool synth;
    int bad;       // the DAT answered by `answer`
    Bytes answer;  // instead of the ACK
    int first_row;
  };
  const Case cases[] = {
      {"no synthesizer", false, 0, {}, 5},
      {"no answer to packet 3", true, 3, {}, 5},
      {"a rejection for packet 3", true, 3, {0xF0, 0x41, 0x00, 0x14, 0x4F, 0xF7}, 3},
      {"a stray byte for packet 3", true, 3, {0x05}, 5},
      {"a message cut after F0 for packet 3", true, 3, {0xF0}, 5},
      {"a message cut after two bytes for packet 3", true, 3, {0xF0, 0x41, 0x00}, 3},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    LoadingSynth synth(r.wire);
    if (!c.synth) synth.answer = nullptr;
    synth.reply = [&c](int p) { return p == c.bad ? c.answer : kAck; };
    script_keys(r);
    EXPECT_EQ(run_load(r), 0) << c.name;
    EXPECT_EQ(r.text(sx(1), sy(c.first_row), 36), " Did not receive MIDI ACK signature ") << c.name;
    EXPECT_EQ(r.text(sx(1), sy(c.first_row + 1), 22), " Check MIDI operation ") << c.name;
    EXPECT_EQ(r.text(sx(1), sy(c.first_row + 2), 39), " Press any key to return to main menu  ") << c.name;
    EXPECT_TRUE(r.term.script_done()) << c.name << ": a key was awaited";
    const auto messages = split_messages(r.wire.sent_bytes());
    EXPECT_EQ(messages.size(), 1u + c.bad + 1) << c.name << ": the WSD and the packets up to the bad one";
    EXPECT_EQ(messages.back()[4], 0x42) << c.name << ": no EOD";
    EXPECT_EQ(text_window().x1, 1) << c.name;
    EXPECT_EQ(text_attr(), 0x1F) << c.name;
  }
}

TEST(BulkLoadKey, AKeyDuringPacketTenEndsAfterItsTestAndStaysWaiting) {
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
  EXPECT_EQ(run_load(r), 0);
  EXPECT_EQ(synth.dats.size(), 11u);
  EXPECT_EQ(synth.eods, 0);
  ASSERT_EQ(r.pc->bios().keys.size(), 1u);
  EXPECT_EQ(r.pc->bios().keys.front() & 0xFF, 'x');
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
  EXPECT_EQ(r.screen_text(), before);
}

}  // namespace
