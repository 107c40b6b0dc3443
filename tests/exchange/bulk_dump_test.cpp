// The handshake dump into the bank image: what goes on the wire, what each slot holds,
// every way out, nothing stored outside a slot, and the progress row.
#include "exchange/bulk_dump.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bank/bank_image.h"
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

constexpr uint8_t kOld = 0x5C;

const Bytes kAck{0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7};

// The key that starts the dump, and (keys come in script order) the one a failure awaits.
void script_keys(rig::Rig& r, bool failure_key = true) {
  r.term.key_when([&r] { return r.text(sx(2), sy(7), 11) == "Press Esc t"; }, 'g');
  if (failure_key) r.term.key_when([&r] { return r.text(sx(3), sy(9), 19) == "    Press any key  "; }, 'k');
}

int run_dump(rig::Rig& r) {
  int result = -1;
  const machine::Halt h = r.run([&] {
    open_for_receiving();
    std::memset(bank_image, kOld, sizeof bank_image);
    std::memset(name_table, kOld, sizeof name_table);
    std::memset(rx_patch, kOld, sizeof rx_patch);
    result = bulk_dump(bank_image);
  });
  EXPECT_EQ(h.reason, Reason::Returned);
  return result;
}

// Slot p as a good dump leaves it: address and data, FFh for the checksum, F7h when it
// fits, the rest as it was.
void expect_slot(int p) {
  const Bytes body = packet_body(p);
  const uint8_t* slot = bank_slot(p);
  ASSERT_EQ(Bytes(slot, slot + body.size()), body) << p;
  ASSERT_EQ(slot[body.size()], 0xFF) << p;
  if (body.size() < 259) {
    ASSERT_EQ(slot[body.size() + 1], 0xF7) << p;
    for (int i = static_cast<int>(body.size()) + 2; i < kSlotBytes; ++i) ASSERT_EQ(slot[i], kOld) << p << " " << i;
  }
}

void expect_untouched(int p) {
  for (int i = 0; i < kSlotBytes; ++i) ASSERT_EQ(bank_slot(p)[i], kOld) << p << " " << i;
}

TEST(BulkDumpWire, AWholeBankFillsEverySlotOverEveryKindOfLink) {
  for (Delivery how : {Delivery::Steady, Delivery::UsbBursts, Delivery::WholeMessage}) {
    rig::Rig r;
    DumpingSynth synth(r.wire);
    synth.delivery = how;
    script_keys(r);
    ASSERT_EQ(run_dump(r), 1) << static_cast<int>(how);
    Bytes expected = tmpl(rqd_request);
    for (int p = 0; p < 136; ++p) expected.insert(expected.end(), kAck.begin(), kAck.end());
    EXPECT_EQ(r.wire.sent_bytes(), expected);
    for (int p = 0; p < 136; ++p) expect_slot(p);
    for (uint8_t b : rx_patch[0]) ASSERT_EQ(b, kOld);
    EXPECT_EQ(text_window().x2, 80);
    EXPECT_EQ(text_attr(), 0x1F);
  }
}

TEST(BulkDumpWire, EscAtThePromptSendsAndStoresNothing) {
  rig::Rig r;
  DumpingSynth synth(r.wire);
  r.term.key(27);
  EXPECT_EQ(run_dump(r), 0);
  EXPECT_TRUE(r.wire.sent.empty());
  for (int p = 0; p < 136; ++p) expect_untouched(p);
  EXPECT_EQ(text_window().y2, 25);
  EXPECT_EQ(text_attr(), 0x1F);
}

Bytes with_data(int p, int n) {
  Bytes body = packet_body(p);
  body.resize(3);
  for (int i = 0; i < n; ++i) body.push_back(static_cast<uint8_t>(i & 0x7F));
  return body;
}

TEST(BulkDumpFailure, ABadPacketShowsTheTextsAndEndsWithoutItsAck) {
  constexpr int kBad = 7;
  struct Case {
    const char* name;
    std::function<Bytes()> packet;
    bool nothing_stored;
  };
  const Case cases[] = {
      {"checksum off by one", [] { return message(0x42, packet_body(kBad), 1); }, false},
      {"cut short",
       [] {
         Bytes m = message(0x42, packet_body(kBad));
         m.resize(5 + 3 + 100);
         return m;
       },
       false},
      {"cut short just after a byte equal to the sum so far",
       [] {
         Bytes m = message(0x42, with_data(kBad, 40));
         m.pop_back();  // the F7
         return m;
       },
       false},
      {"too long for its slot", [] { return message(0x42, with_data(kBad, 300)); }, false},
      {"missing", [] { return Bytes{}; }, true},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    DumpingSynth synth(r.wire);
    synth.packet = [&c](int p) { return p == kBad ? c.packet() : message(0x42, packet_body(p)); };
    script_keys(r);
    EXPECT_EQ(run_dump(r), 0) << c.name;
    EXPECT_EQ(r.text(sx(3), sy(5), 19), "    Checksum1 ERR  ") << c.name;
    EXPECT_EQ(r.text(sx(3), sy(6), 26), "Check MIDI-Synth Operation") << c.name;
    EXPECT_EQ(r.text(sx(3), sy(9), 19), "    Press any key  ") << c.name;
    EXPECT_TRUE(r.term.script_done()) << c.name << ": a key was awaited";
    EXPECT_EQ(split_messages(r.wire.sent_bytes()).size(), 1u + kBad) << c.name << ": no ack for the bad one";
    for (int p = 0; p < kBad; ++p) expect_slot(p);
    if (c.nothing_stored) {
      EXPECT_EQ(bank_slot(kBad)[0], 0xFF) << c.name;
    }
    for (int p = kBad + 1; p < 136; ++p) expect_untouched(p);
    for (uint8_t b : rx_patch[0]) ASSERT_EQ(b, kOld);
  }
}

TEST(BulkDumpWire, APacketOf255DataBytesKeepsItsTerminatorInsideTheSlot) {
  rig::Rig r;
  DumpingSynth synth(r.wire);
  synth.packet = [](int p) { return message(0x42, p == 3 ? with_data(3, 255) : packet_body(p)); };
  script_keys(r);
  ASSERT_EQ(run_dump(r), 1);
  EXPECT_EQ(bank_slot(3)[257], 254 & 0x7F);
  EXPECT_EQ(bank_slot(3)[258], 0xFF);
  EXPECT_EQ(bank_slot(3)[259], 0xF7);
  expect_slot(4);
}

TEST(BulkDumpFailure, NoSynthesizerFailsOnTheFirstPacket) {
  rig::Rig r;
  script_keys(r);
  EXPECT_EQ(run_dump(r), 0);
  EXPECT_EQ(r.text(sx(3), sy(5), 19), "    Checksum1 ERR  ");
  EXPECT_EQ(r.wire.sent_bytes(), tmpl(rqd_request));
  EXPECT_EQ(bank_slot(0)[0], 0xFF);
  for (int i = 1; i < kSlotBytes; ++i) ASSERT_EQ(bank_slot(0)[i], kOld);
}

TEST(BulkDumpKey, AKeyDuringPacketFiveEndsAfterItsAckAndStaysWaiting) {
  // Packet 5 goes out on the fifth ACK; 60 ms later it is being collected. The runs are
  // repeatable, so a first one tells when that is.
  uint64_t fifth_ack_us = 0;
  {
    rig::Rig r;
    DumpingSynth synth(r.wire);
    script_keys(r, false);
    ASSERT_EQ(run_dump(r), 1);
    fifth_ack_us = synth.received_at[5];
  }
  ProbedWire link;
  rig::Rig r(rig::Options{.link = &link});
  DumpingSynth synth(link.wire);
  script_keys(r, false);
  key_at(r, link, 'x', fifth_ack_us + 60 * kMs);
  EXPECT_EQ(run_dump(r), 0);
  EXPECT_EQ(synth.received.size(), 7u) << "the RQD and the ACKs of packets 0 to 5";
  for (int p = 0; p <= 5; ++p) expect_slot(p);
  for (int p = 6; p < 136; ++p) expect_untouched(p);
  ASSERT_EQ(r.pc->bios().keys.size(), 1u);
  EXPECT_EQ(r.pc->bios().keys.front() & 0xFF, 'x');
  EXPECT_EQ(text_window().x1, 1);
  EXPECT_EQ(text_attr(), 0x1F);
}

TEST(BulkDumpProgress, TheRowCountsPacketsAndEstimatesTheTimeLeft) {
  ProbedWire link;
  rig::Rig r(rig::Options{.link = &link});
  DumpingSynth synth(link.wire);
  script_keys(r);
  std::vector<std::string> rows;
  uint64_t at_37 = 0;
  link.probe = [&](uint64_t now) {
    std::string row = r.text(sx(2), sy(8), 35);
    if (row.rfind("Packet", 0) != 0 || (!rows.empty() && rows.back() == row)) return;
    rows.push_back(row);
    if (row.rfind("Packet  37 ", 0) == 0 && !at_37) at_37 = now;
  };
  ASSERT_EQ(run_dump(r), 1);
  ASSERT_EQ(rows.size(), 136u);
  EXPECT_EQ(rows.front().substr(0, 20), "Packet   1 of 136   ");
  EXPECT_EQ(rows.back(), "Packet 136 of 136   about  1 s left");
  // The estimate at packet 37 is within a second of what was really left.
  const double left_s = static_cast<double>(r.now_us() - at_37) / 1e6;
  const std::string& row37 = rows[36];
  const int shown = std::stoi(row37.substr(26, 2));
  EXPECT_NEAR(shown, left_s, 1.0) << row37;
}

TEST(BulkDumpMenu, FlagsFollowTheResultAndNamesAreBuiltEitherWay) {
  struct Case {
    bool synth;
    uint8_t flags;
  };
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    rig::Rig r;
    DumpingSynth synth(r.wire);
    if (!c.synth) synth.answer = nullptr;
    script_keys(r);
    std::string before;
    r.run([&] {
      open_for_receiving();
      print_formatted("menu");
      before = r.screen_text();
      bank_ready = bank_in_synth = 1;
      std::memset(name_table, 0, sizeof name_table);
      menu_bulk_dump();
    });
    EXPECT_EQ(bank_ready, c.flags);
    EXPECT_EQ(bank_in_synth, c.flags);
    EXPECT_EQ(r.screen_text(), before);
    EXPECT_EQ(text_attr(), 0x1F);
    // Name of patch 2: slot 5 bytes 3-20, decoded.
    std::string name2;
    for (int i = 0; i < 18; ++i) name2 += decode_name_char(bank_slot(5)[3 + i]);
    EXPECT_EQ(std::string(name_table[2], 18), name2);
    EXPECT_NE(name_table[2][0], 0);
  }
}

}  // namespace
