// The handshake dump into the bank image: what goes on the wire, what each slot holds,
// every way out, nothing stored outside a slot, and the progress row.
#include "exchange/bulk_dump.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bank/bank_image.h"
#include "exchange/exchange_fixture.h"
#include "exchange/sysex.h"
#include "state/menu_actions.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using namespace xtest;
using Reason = machine::Halt::Reason;

constexpr uint8_t kOld = 0x5C;

// The key that starts the dump (once the prompt stands, or at go_at_us), and (keys come in
// script order) the one a failure awaits.
void script_keys(rig::Rig& r, bool failure_key = true, uint64_t go_at_us = 0) {
  if (go_at_us) r.term.key('g', go_at_us);
  else r.term.key_when([&r] { return r.text(sx(2), sy(7), 11) == "Press Esc t"; }, 'g');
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
  struct Case {
    const char* name;
    Delivery how;
    Bytes waiting;  // come while the prompt stands
  };
  const Case cases[] = {
      {"steady", Delivery::Steady, {}},
      {"usb bursts", Delivery::UsbBursts, {}},
      {"whole messages", Delivery::WholeMessage, {}},
      {"stalling", Delivery::Stalling, {}},
      // The last dump's EOD, read by no one: it is no answer to this dump's request.
      {"a stale EOD waiting", Delivery::Steady, msg::kEod},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    DumpingSynth synth(r.wire);
    synth.delivery = c.how;
    if (!c.waiting.empty()) r.wire.arrive(10 * kMs, c.waiting);
    script_keys(r, true, c.waiting.empty() ? 0 : 50 * kMs);
    ASSERT_EQ(run_dump(r), 1);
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
  r.term.key_when([&r] { return r.text(sx(2), sy(7), 11) == "Press Esc t"; }, 27);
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

Bytes with_address(int p, Bytes address) {
  Bytes body = packet_body(p);
  std::copy(address.begin(), address.end(), body.begin());
  return body;
}

// Packet 7's data byte 69 is 00h: losing it leaves the sum as it was.
Bytes with_zero_byte_lost(int p) {
  Bytes body = packet_body(p);
  EXPECT_EQ(body[3 + 69], 0x00);
  body.erase(body.begin() + 3 + 69);
  return body;
}

Bytes with_byte(int p, int at, uint8_t value) {
  Bytes m = message(0x42, packet_body(p));
  m[5 + 3 + at] = value;
  return m;
}

const char* const kChecksum = "    Checksum1 ERR  ";
const char* const kCutShort = "  Packet cut short ";
const char* const kTimedOut = "  Packet timed out ";
const char* const kMalformed = "  Packet malformed ";

TEST(BulkDumpFailure, ABadPacketIsNamedRejectedAndNotAcknowledged) {
  struct Case {
    const char* name;
    int bad;
    std::function<Bytes()> packet;
    const char* text;
  };
  const Case cases[] = {
      {"checksum off by one", 7, [] { return message(0x42, packet_body(7), 1); }, kChecksum},
      {"cut short", 7,
       [] {
         Bytes m = message(0x42, packet_body(7));
         m.resize(5 + 3 + 100);
         return m;
       },
       kCutShort},
      {"cut short just after a byte equal to the sum so far", 7,
       [] {
         Bytes m = message(0x42, with_data(7, 40));
         m.pop_back();  // the F7
         return m;
       },
       kCutShort},
      {"whole but with 100 data bytes", 7, [] { return message(0x42, with_data(7, 100)); }, kCutShort},
      {"whole but with 10 data bytes", 7, [] { return message(0x42, with_data(7, 10)); }, kCutShort},
      {"one 00h data byte lost", 7, [] { return message(0x42, with_zero_byte_lost(7)); }, kCutShort},
      {"257 data bytes", 7, [] { return message(0x42, with_data(7, 257)); }, kMalformed},
      {"too long for its slot", 7, [] { return message(0x42, with_data(7, 300)); }, kMalformed},
      {"packet 6's address", 7,
       [] {
         return message(0x42, with_address(7, {0x02, 0x0C, 0x00}));
       },
       kMalformed},
      {"address 7F-7F-7F", 7,
       [] {
         return message(0x42, with_address(7, {0x7F, 0x7F, 0x7F}));
       },
       kMalformed},
      {"a status byte 90h among the data", 7, [] { return with_byte(7, 20, 0x90); }, kCutShort},
      {"a new message's F0h among the data", 7, [] { return with_byte(7, 20, 0xF0); }, kCutShort},
      {"an RJC instead", 7, [] { return kRjc; }, kMalformed},
      {"missing", 7, [] { return Bytes{}; }, kTimedOut},
      {"the last packet with 256 data bytes", 135, [] { return message(0x42, with_data(135, 256)); }, kMalformed},
      {"the last packet with 127 data bytes", 135, [] { return message(0x42, with_data(135, 127)); }, kCutShort},
      {"the last packet with 129 data bytes", 135, [] { return message(0x42, with_data(135, 129)); }, kMalformed},
      {"every byte right but no F7h", 7,
       [] {
         Bytes m = message(0x42, packet_body(7));
         m.pop_back();
         return m;
       },
       kCutShort},
      {"the last packet missing", 135, [] { return Bytes{}; }, kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    DumpingSynth synth(r.wire);
    synth.packet = [&c](int p) { return p == c.bad ? c.packet() : message(0x42, packet_body(p)); };
    script_keys(r);
    EXPECT_EQ(run_dump(r), 0);
    EXPECT_EQ(r.text(sx(3), sy(5), 19), c.text);
    EXPECT_EQ(r.text(sx(3), sy(6), 26), "Check MIDI-Synth Operation");
    EXPECT_EQ(r.text(sx(3), sy(9), 19), "    Press any key  ");
    EXPECT_TRUE(r.term.script_done()) << "a key was awaited";
    // The RQD, an ACK for each good packet, then RJC in place of the bad one's ACK.
    Bytes expected = tmpl(rqd_request);
    for (int p = 0; p < c.bad; ++p) expected.insert(expected.end(), kAck.begin(), kAck.end());
    expected.insert(expected.end(), kRjc.begin(), kRjc.end());
    EXPECT_EQ(r.wire.sent_bytes(), expected);
    for (int p = 0; p < c.bad; ++p) expect_slot(p);
    for (int p = c.bad + 1; p < 136; ++p) expect_untouched(p);
    for (uint8_t b : rx_patch[0]) ASSERT_EQ(b, kOld);
  }
}

TEST(BulkDumpFailure, NoSynthesizerTimesOutOnTheFirstPacket) {
  rig::Rig r;
  script_keys(r);
  EXPECT_EQ(run_dump(r), 0);
  EXPECT_EQ(r.text(sx(3), sy(5), 19), kTimedOut);
  EXPECT_EQ(r.wire.sent_bytes(), concat({tmpl(rqd_request), tmpl(rjc_message)}));
  EXPECT_EQ(bank_slot(0)[0], 0xFF);
  for (int i = 1; i < kSlotBytes; ++i) ASSERT_EQ(bank_slot(0)[i], kOld);
}

TEST(BulkDumpKey, AKeyDuringPacketFiveEndsAfterItsAckAndIsTaken) {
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
  EXPECT_EQ(synth.received.size(), 8u) << "the RQD, the ACKs of packets 0 to 5 and the RJC that stops the dump";
  EXPECT_EQ(synth.received.back(), kRjc);
  for (int p = 0; p <= 5; ++p) expect_slot(p);
  for (int p = 6; p < 136; ++p) expect_untouched(p);
  EXPECT_TRUE(r.pc->keyboard().keys.empty()) << "the key is the transfer's, not the menu's";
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

TEST(BulkDumpMenu, AWholeDumpReplacesTheBankHeldAndSetsBothFlags) {
  rig::Rig r;
  DumpingSynth synth(r.wire);
  script_keys(r);
  std::string before;
  r.run([&] {
    open_for_receiving();
    print_formatted("menu");
    before = r.screen_text();
    std::memset(bank_image, kOld, sizeof bank_image);
    std::strcpy(bank_file_name, "HELD.d50");
    std::memset(name_table, 0, sizeof name_table);
    menu_bulk_dump();
  });
  EXPECT_EQ(bank_ready, 1);
  EXPECT_EQ(bank_in_synth, 1);
  EXPECT_STREQ(bank_file_name, "");  // the synthesizer's bank, named by no file
  EXPECT_EQ(above_foot(r.screen_text()), above_foot(before));
  // The dump's bytes are no sounds: many of them lie past their parameters' range, and are
  // told with the dump (a bank of values in range is told alone, in PastRangeOnTheFootRow).
  const std::string foot = foot_row(r.screen_text());
  EXPECT_EQ(foot.rfind(" Bank dumped: 64 patches; ", 0), 0u) << foot;
  EXPECT_NE(foot.find(" values past their range: see syxbox info "), std::string::npos) << foot;
  EXPECT_EQ(text_attr(), 0x1F);
  for (int p = 0; p < 136; ++p) expect_slot(p);
  // Name of patch 2: slot 5 bytes 3-20, decoded.
  std::string name2;
  for (int i = 0; i < 18; ++i) name2 += decode_name_char(bank_slot(5)[3 + i]);
  EXPECT_EQ(std::string(name_table[2], 18), name2);
}

// Whatever ended the dump before its end, the bank held before (from a file or an earlier
// dump) is still held: its bytes, its names, its name and its flags.
TEST(BulkDumpMenu, ADumpThatDoesNotEndWellLeavesTheBankHeldAsItWas) {
  enum class End { Esc, NoSynth, BadPacket, Key };
  struct Case {
    const char* what;
    End end;
    uint8_t ready, in_synth;
  } cases[] = {
      {"Esc at the prompt, a file's bank held", End::Esc, 1, 0},
      {"no synthesizer, a file's bank held", End::NoSynth, 1, 0},
      {"a bad sum at packet 70, a dumped bank held", End::BadPacket, 1, 1},
      {"a key at packet 40, a dumped bank held", End::Key, 1, 1},
      {"a bad sum at packet 70, nothing held", End::BadPacket, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbedWire link;
    rig::Rig r(rig::Options{.link = &link});
    DumpingSynth synth(link.wire);
    if (c.end == End::NoSynth) synth.answer = nullptr;
    if (c.end == End::BadPacket)
      synth.packet = [](int p) {
        Bytes m = message(0x42, packet_body(p));
        if (p == 70) m[m.size() - 2] ^= 1;
        return m;
      };
    if (c.end == End::Esc) {
      r.term.key(27);
    } else {
      script_keys(r, c.end != End::Key);
    }
    if (c.end == End::Key) key_at(r, link, 'x', 40 * 90 * kMs);
    static uint8_t held[kBankImageBytes];
    static char held_names[kNameCount][kNameEntryBytes];
    r.run([&] {
      open_for_receiving();
      for (int i = 0; i < kBankImageBytes; ++i) bank_image[i] = static_cast<uint8_t>(i * 7 % 127);
      std::memcpy(held, bank_image, sizeof held);
      build_name_table(bank_image, name_table);
      std::memcpy(held_names, name_table, sizeof held_names);
      std::strcpy(bank_file_name, "HELD.d50");
      bank_ready = c.ready;
      bank_in_synth = c.in_synth;
      menu_bulk_dump();
    });
    EXPECT_EQ(synth.received.empty(), c.end == End::Esc);  // past the prompt, the dump did begin
    if (c.end == End::BadPacket || c.end == End::Key) {
      EXPECT_GT(synth.received.size(), 20u);  // ended midway, not at the first packet
    }
    EXPECT_EQ(0, std::memcmp(bank_image, held, sizeof held));
    EXPECT_EQ(0, std::memcmp(name_table, held_names, sizeof held_names));
    EXPECT_STREQ(bank_file_name, "HELD.d50");
    EXPECT_EQ(bank_ready, c.ready);
    EXPECT_EQ(bank_in_synth, c.in_synth);
  }
}

// A bank neither a file nor the synthesizer has is dumped over only when the user says so,
// asked before the dump's prompt; Esc sends nothing. A dumped bank not saved is in the
// synthesizer too: no question.
TEST(BulkDumpMenu, ABankHeldNowhereElseIsDumpedOverOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* what;
    uint8_t in_synth;
    int answer;  // to the question; 0: none awaited
    bool dumped;
  } cases[] = {
      {"held nowhere else, Esc", 0, 27, false},
      {"held nowhere else, Enter", 0, 13, true},
      {"dumped, not saved", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    DumpingSynth synth(r.wire);
    bool asked = false, prompt_first = false;
    if (c.answer)
      r.term.key_when(
          [&] {
            prompt_first |= r.screen_contains("Follow these steps");
            return asked = r.screen_contains("Unsaved bank. Replace ? Enter=Yes Esc=No");
          },
          c.answer);
    if (c.dumped) script_keys(r);
    static uint8_t in_synth;
    in_synth = c.in_synth;
    r.run([] {
      open_for_receiving();
      std::memset(bank_image, kOld, sizeof bank_image);
      std::strcpy(bank_file_name, "");
      bank_ready = bank_unsaved = 1;
      bank_in_synth = in_synth;
      menu_bulk_dump();
    });
    EXPECT_EQ(asked, c.answer != 0);
    EXPECT_FALSE(prompt_first);
    EXPECT_EQ(r.wire.sent.empty(), !c.dumped) << "nothing sent on Esc";
    EXPECT_EQ(bank_in_synth, c.dumped ? 1 : 0);
    EXPECT_EQ(bank_unsaved, 1);
    if (c.dumped) expect_slot(0);
    else expect_untouched(0);
    EXPECT_FALSE(r.screen_contains("Enter=Yes"));
  }
}

// A value above its parameter's maximum is damage no checksum shows: the dump says how many
// on the foot row and keeps them as they came. The dump is of sounds whose every byte is 0
// (every value at its least) but the few planted, each at 448 x patch + its offset in the
// bank area's run of bytes, 256 to a packet.
TEST(BulkDumpMenu, ValuesPastTheirRangeAreToldOnTheFootRowAndKeptAsTheyCame) {
  struct Planted {
    int patch, k;  // k: the byte in the patch; a partial's TVA level (0-100) at its block's 35
    uint8_t value;
  };
  const struct {
    const char* what;
    std::vector<Planted> planted;
    const char* word;
  } cases[] = {
      {"none", {}, "Bank dumped: 64 patches"},
      {"one", {{11, 4 * 64 + 35, 101}}, "Bank dumped: 64 patches; 1 value past its range: see syxbox info"},
      {"three",
       {{0, 35, 101}, {32, 3 * 64 + 35, 127}, {63, 4 * 64 + 35, 102}},
       "Bank dumped: 64 patches; 3 values past their range: see syxbox info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    DumpingSynth synth(r.wire);
    synth.packet = [&c](int p) {
      Bytes body = packet_body(p);
      std::fill(body.begin() + 3, body.end(), 0);
      for (const Planted& v : c.planted)
        if ((448 * v.patch + v.k) / 256 == p) body[3 + (448 * v.patch + v.k) % 256] = v.value;
      return message(0x42, body);
    };
    script_keys(r);
    r.run([&] {
      open_for_receiving();
      menu_bulk_dump();
    });
    EXPECT_EQ(bank_ready, 1);
    EXPECT_EQ(foot_row(r.screen_text()), foot_saying(c.word));
    for (const Planted& v : c.planted) {
      const int at = 448 * v.patch + v.k;
      EXPECT_EQ(bank_slot(at / 256)[3 + at % 256], v.value);  // not clamped
    }
  }
}

}  // namespace
