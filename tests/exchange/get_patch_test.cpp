// Getting the temporary area's patch: the request, both replies into rx_patch, their
// checksums, the failure paths and a reader that keeps up with links of today.
#include "exchange/get_patch.h"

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

constexpr uint8_t kOld = 0xA5;  // what the buffers held before

void mark_buffers() {
  std::memset(rx_patch, kOld, sizeof rx_patch);
  std::memset(patch_rows, kOld, sizeof patch_rows);
  std::memset(tx_part1, kOld, sizeof tx_part1);
  std::memset(tx_part2, kOld, sizeof tx_part2);
  std::memset(name_table, kOld, sizeof name_table);
  std::memset(bank_image, kOld, sizeof bank_image);
}

// The buffers around rx_patch are never written.
void expect_neighbours_untouched() {
  for (uint8_t b : tx_part1) ASSERT_EQ(b, kOld);
  for (uint8_t b : tx_part2) ASSERT_EQ(b, kOld);
  for (auto& e : name_table)
    for (char c : e) ASSERT_EQ(static_cast<uint8_t>(c), kOld);
  for (uint8_t b : bank_image) ASSERT_EQ(b, kOld);
}

// Record 0 is read at 1 ms a byte, so its collection ends about 270 ms after the first
// reply began to arrive; these second replies start within the answer wait after that, and
// well past it.
constexpr uint64_t kTimelySecondReplyUs = 300 * kMs;
constexpr uint64_t kLateSecondReplyUs = (300 + kAnswerWaitMs + 100) * kMs;

// A synthesizer that answers the request with `first`, then `second` `gap_us` after the
// first has arrived.
void answer_request(ScriptedSynth& synth, Bytes first, Bytes second, uint64_t gap_us = 0) {
  synth.answer = [&synth, first, second, gap_us](const Bytes& m, int) {
    if (m.size() < 5 || m[4] != 0x11) return Bytes{};
    if (!second.empty()) {
      uint64_t t = synth.last_end_us + synth.latency_us;
      t += first.size() * 320;
      if (synth.delivery == Delivery::UsbBursts) t += 5 * kMs;
      if (synth.delivery == Delivery::Stalling) t += first.size() / 100 * kStallUs;
      deliver(synth.wire(), t + gap_us, second, synth.delivery);
    }
    return first;
  };
}

// `waiting`: in the receive queue before the operation starts.
int run_get_patch(rig::Rig& r, const Bytes& waiting = {}) {
  int result = -1;
  r.term.key_when([&r] { return r.text(sx(1), sy(4), 14) == " Press any key"; }, 'k');
  const machine::Halt h = r.run([&] {
    open_for_receiving();
    for (uint8_t b : waiting) enqueue_byte(b);
    mark_buffers();
    result = get_patch();
  });
  EXPECT_EQ(h.reason, Reason::Returned);
  return result;
}

void expect_record(int part, const Bytes& reply) {
  // The record holds what follows the command byte: address, data, checksum, F7.
  const Bytes expected(reply.begin() + 5, reply.end());
  EXPECT_EQ(Bytes(rx_patch[part], rx_patch[part] + expected.size()), expected) << part;
  for (size_t i = expected.size(); i < kRxRecordBytes; ++i) ASSERT_EQ(rx_patch[part][i], kOld) << part << " " << i;
}

void expect_failure_text(const rig::Rig& r) {
  EXPECT_EQ(r.text(sx(1), sy(1), 38), "Did not receive second MIDI signature.");
  EXPECT_EQ(r.text(sx(1), sy(2), 22), " Check MIDI operation ");
  EXPECT_EQ(r.text(sx(1), sy(4), 39), " Press any key to return to main menu  ");
}

TEST(GetPatchWire, GoodRepliesFillBothRecordsAndTheRowsAndNothingElse) {
  for (Delivery how : {Delivery::Steady, Delivery::UsbBursts, Delivery::WholeMessage, Delivery::Stalling}) {
    rig::Rig r;
    ScriptedSynth synth(r.wire);
    synth.delivery = how;
    const Bytes patch = patch_data(3);
    answer_request(synth, dt1_reply(0, patch), dt1_reply(1, patch));
    ASSERT_EQ(run_get_patch(r), 1) << static_cast<int>(how);
    EXPECT_EQ(r.wire.sent_bytes(), concat({{0xF7}, tmpl(rq1_request)}));
    expect_record(0, dt1_reply(0, patch));
    expect_record(1, dt1_reply(1, patch));
    EXPECT_FALSE(r.screen_contains("ERROR"));
    EXPECT_FALSE(r.screen_contains("Did not receive"));
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], kOld) << "rows wait for rx_to_rows";
    rx_to_rows();
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], patch[k]) << k;
    expect_neighbours_untouched();
    const TextWindow w = text_window();
    EXPECT_EQ(w.x1, 1);
    EXPECT_EQ(w.y2, 25);
    EXPECT_EQ(text_attr(), 0x1F);
  }
}

TEST(GetPatchFailure, MissingOrForeignRepliesShowTheTextAndReturnZero) {
  const Bytes patch = patch_data(1);
  const Bytes r0 = dt1_reply(0, patch), r1 = dt1_reply(1, patch);
  Bytes rq1_cmd = r0, dat_cmd = r0, r1_wrong = r1;
  rq1_cmd[4] = 0x11;
  dat_cmd[4] = 0x42;
  r1_wrong[4] = 0x42;
  struct Case {
    const char* name;
    Bytes first, second;
    uint64_t gap_us;
    bool record0_filled;
  };
  const Case cases[] = {
      {"no answer", {}, {}, 0, false},
      {"first reply is an RQ1", rq1_cmd, r1, 0, false},
      {"first reply is a DAT", dat_cmd, r1, 0, false},
      {"first reply only", r0, {}, 0, true},
      {"second reply is a DAT", r0, r1_wrong, 0, true},
      {"second reply past the answer wait", r0, r1, kLateSecondReplyUs, true},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    ScriptedSynth synth(r.wire);
    answer_request(synth, c.first, c.second, c.gap_us);
    EXPECT_EQ(run_get_patch(r), 0) << c.name;
    expect_failure_text(r);
    if (c.record0_filled) {
      expect_record(0, r0);
    } else {
      for (uint8_t b : rx_patch[0]) ASSERT_EQ(b, kOld) << c.name;
    }
    expect_neighbours_untouched();
    EXPECT_TRUE(r.term.script_done()) << c.name << ": a key was awaited";
  }
}

TEST(GetPatchFailure, NoAnswerIsReportedOnceTheAnswerWaitHasPassed) {
  rig::Rig r;
  uint64_t shown_us = 0;
  r.term.key_when([&] { return r.text(sx(1), sy(4), 14) == " Press any key" && (shown_us = r.now_us()); }, 'k');
  r.run([] {
    open_for_receiving();
    get_patch();
  });
  const uint64_t request_sent = r.wire.sent.back().t_us;
  EXPECT_GE(shown_us - request_sent, (20 + kAnswerWaitMs) * kMs);
  EXPECT_LT(shown_us - request_sent, (20 + kAnswerWaitMs + 20) * kMs);
}

// A key typed while no reply comes (which the empty queue lets pass) was typed before the
// failure text was up: the text waits for a key of its own.
TEST(GetPatchFailure, AKeyTypedBeforeTheTextIsUpDoesNotAnswerIt) {
  rig::Rig r;
  r.term.key('x', 100 * kMs);  // within the answer wait
  r.term.key_when([&] { return r.text(sx(1), sy(4), 14) == " Press any key"; }, 'k');
  int result = -1;
  const machine::Halt h = r.run([&] {
    open_for_receiving();
    result = get_patch();
  });
  EXPECT_EQ(h.reason, Reason::Returned);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(r.term.script_done());
  EXPECT_TRUE(r.pc->keyboard().keys.empty()) << "the text took the key pressed once it was up";
}

TEST(GetPatchTiming, ASecondReplyWithinTheAnswerWaitIsTaken) {
  rig::Rig r;
  ScriptedSynth synth(r.wire);
  const Bytes patch = patch_data(2);
  answer_request(synth, dt1_reply(0, patch), dt1_reply(1, patch), kTimelySecondReplyUs);
  EXPECT_EQ(run_get_patch(r), 1);
  expect_record(1, dt1_reply(1, patch));
}

// A damaged reply shows its part's checksum text for a while, and no patch is held.
TEST(GetPatchChecksum, ADamagedReplyShowsItsTextForAWhileAndReturnsZero) {
  const Bytes patch = patch_data(4);
  const Bytes good0 = dt1_reply(0, patch), good1 = dt1_reply(1, patch);
  auto cut = [](const Bytes& m, size_t data_bytes) {
    return Bytes(m.begin(), m.begin() + static_cast<long>(5 + 3 + data_bytes));
  };
  auto whole_but_short = [](int part, int data_bytes) {
    Bytes body = part == 0 ? Bytes{0x00, 0x00, 0x00} : Bytes{0x00, 0x02, 0x00};
    for (int i = 0; i < data_bytes; ++i) body.push_back(static_cast<uint8_t>(i & 0x7F));
    return message(0x12, body);
  };
  Bytes wrong_address = good1;  // the second part's data at 00-01-00, its sum made to fit
  wrong_address[6] = 0x01;
  wrong_address[wrong_address.size() - 2] = static_cast<uint8_t>((wrong_address[wrong_address.size() - 2] + 1) & 0x7F);
  struct Case {
    const char* name;
    Bytes first, second;
    int row;  // of the text; the other part's row stays clear
  };
  const Case cases[] = {
      {"first sum off by one", dt1_reply(0, patch, 1), good1, 3},
      {"second sum off by one", good0, dt1_reply(1, patch, 1), 4},
      {"second cut after 100 data bytes", good0, cut(good1, 100), 4},
      {"second whole with 100 data bytes", good0, whole_but_short(1, 100), 4},
      {"first whole with 10 data bytes", whole_but_short(0, 10), good1, 3},
      {"second at another address", good0, wrong_address, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbedWire link;
    rig::Rig r(rig::Options{.link = &link});
    ScriptedSynth synth(link.wire);
    answer_request(synth, c.first, c.second);
    const std::string text = c.row == 3 ? "checksum1 ERROR !" : "checksum2 ERROR !";
    bool seen = false, other_seen = false;
    link.probe = [&](uint64_t) {
      seen |= r.text(sx(10), sy(c.row), 17) == text;
      other_seen |= r.text(sx(10), sy(7 - c.row), 17).find("ERROR") != std::string::npos;
    };
    EXPECT_EQ(run_get_patch(r), 0);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(other_seen);
    EXPECT_EQ(r.text(sx(10), sy(c.row), 20), std::string(20, ' '));
    EXPECT_FALSE(r.screen_contains("Did not receive")) << "the checksum texts are the ones shown";
  }
}

TEST(GetPatchChecksum, ASecondReplyCutShortKeepsWhatCameInItsRecord) {
  rig::Rig r;
  ScriptedSynth synth(r.wire);
  const Bytes patch = patch_data(5);
  const Bytes second = dt1_reply(1, patch);
  const Bytes cut(second.begin(), second.begin() + 5 + 3 + 100);  // header, address, 100 data bytes
  answer_request(synth, dt1_reply(0, patch), cut);
  EXPECT_EQ(run_get_patch(r), 0);
  EXPECT_EQ(Bytes(rx_patch[1], rx_patch[1] + 103), Bytes(cut.begin() + 5, cut.end()));
  EXPECT_EQ(rx_patch[1][103], 0xFF);
  for (int i = 104; i < kRxRecordBytes; ++i) ASSERT_EQ(rx_patch[1][i], kOld) << i;
}

TEST(GetPatchBounds, AReplyLongerThanItsPartIsRefusedAndStoresNothingOutside) {
  const Bytes patch = patch_data(6);
  auto long_reply = [](int part, int data_bytes) {
    Bytes body = part == 0 ? Bytes{0x00, 0x00, 0x00} : Bytes{0x00, 0x02, 0x00};
    for (int i = 0; i < data_bytes; ++i) body.push_back(static_cast<uint8_t>(i & 0x7F));
    return message(0x12, body);
  };
  struct Case {
    const char* name;
    int part;
    Bytes reply;
  };
  const Case cases[] = {
      {"first with 400 data bytes", 0, long_reply(0, 400)},
      {"first with 257", 0, long_reply(0, 257)},
      {"second with 400", 1, long_reply(1, 400)},
      {"second with 193", 1, long_reply(1, 193)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    ScriptedSynth synth(r.wire);
    if (c.part == 0) answer_request(synth, c.reply, dt1_reply(1, patch));
    else answer_request(synth, dt1_reply(0, patch), c.reply);
    EXPECT_EQ(run_get_patch(r), 0);
    expect_failure_text(r);
    expect_neighbours_untouched();
    // Read up to the part's length and the byte after it, where F7h should have been.
    const int kept = c.part == 0 ? 260 : 196;
    for (int i = 0; i < kept; ++i) ASSERT_EQ(rx_patch[c.part][i], c.reply[5 + i]) << i;
    EXPECT_EQ(rx_patch[c.part][kept], 0xFF);
    for (int i = kept + 1; i < kRxRecordBytes; ++i) ASSERT_EQ(rx_patch[c.part][i], kOld) << i;
    if (c.part == 0) {
      for (uint8_t b : rx_patch[1]) ASSERT_EQ(b, kOld);
    }
  }
}

TEST(GetPatchQueue, WhatAnEarlierExchangeLeftAndOtherMakersMessagesAreNoReply) {
  // An EOD after a bulk dump's last ACK waits in the queue; a second instrument on the line
  // sends its own system exclusive ahead of each reply.
  const Bytes patch = patch_data(10);
  const Bytes other_maker{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  const Bytes other_device{0xF0, 0x41, 0x10, 0x14, 0x12, 0x00, 0x00, 0x00, 0x01, 0x7F, 0xF7};
  struct Case {
    const char* name;
    Bytes waiting, before_each;
  };
  const Case cases[] = {
      {"an EOD left waiting", msg::kEod, {}},
      {"another maker's message first", {}, other_maker},
      {"a message to another device first", {}, other_device},
      {"another maker's message cut by the reply", {}, Bytes(other_maker.begin(), other_maker.begin() + 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    ScriptedSynth synth(r.wire);
    answer_request(synth, concat({c.before_each, dt1_reply(0, patch)}), concat({c.before_each, dt1_reply(1, patch)}));
    EXPECT_EQ(run_get_patch(r, c.waiting), 1);
    expect_record(0, dt1_reply(0, patch));
    expect_record(1, dt1_reply(1, patch));
  }
}

TEST(GetPatchAbort, AKeyWhileOtherBytesAreSkippedEndsTheProgram) {
  rig::Rig r;
  ScriptedSynth synth(r.wire);
  const Bytes patch = patch_data(7);
  answer_request(synth, concat({{0x01, 0x02, 0x03}, dt1_reply(0, patch)}), dt1_reply(1, patch));
  r.term.key_when([&r] { return !r.wire.sent.empty(); }, 'q');  // once the request is on its way
  const machine::Halt h = r.run([] {
    open_for_receiving();
    get_patch();
  });
  EXPECT_EQ(h.reason, Reason::Exit);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(r.pc->keyboard().keys.size(), 0u) << "the key was taken";
}

TEST(GetPatchAbort, AKeyWithNothingButTheReplyOnTheLineIsNotAnAbort) {
  rig::Rig r;
  ScriptedSynth synth(r.wire);
  const Bytes patch = patch_data(8);
  answer_request(synth, dt1_reply(0, patch), dt1_reply(1, patch));
  r.term.key_when([&r] { return !r.wire.sent.empty(); }, 'q');  // once the request is on its way
  int result = -1;
  const machine::Halt h = r.run([&] {
    open_for_receiving();
    result = get_patch();
  });
  EXPECT_EQ(h.reason, Reason::Returned);
  EXPECT_EQ(result, 1);
}

// A get that fails leaves the patch held as it was: its records, its rows and its flags, so
// that leaving still asks about it.
TEST(GetPatchMenu, ResultGoesIntoTheFlagAndTheScreenComesBack) {
  struct Case {
    bool answer;
    int sum_error;
    bool got;
  };
  for (const Case c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 1, false}}) {
    rig::Rig r;
    ScriptedSynth synth(r.wire);
    const Bytes patch = patch_data(9);
    if (c.answer) answer_request(synth, dt1_reply(0, patch), dt1_reply(1, patch, c.sum_error));
    r.term.key_when([&r] { return r.text(sx(1), sy(4), 14) == " Press any key"; }, 'k');
    std::string before;
    r.run([&] {
      open_for_receiving();
      goto_cell(1, 1);
      print_formatted("the main screen");
      before = r.screen_text();
      patch_ready = patch_unsaved = 1;
      keep_position = 0;
      std::memset(rx_patch, 0x11, sizeof rx_patch);
      std::memset(patch_rows, 0x11, sizeof patch_rows);
      menu_get_patch();
    });
    EXPECT_EQ(patch_ready, 1);
    EXPECT_EQ(patch_unsaved, 1);
    EXPECT_EQ(keep_position, 1);
    EXPECT_EQ(above_foot(r.screen_text()), above_foot(before));
    EXPECT_EQ(foot_row(r.screen_text()).substr(0, 12), c.got ? " Patch got: " : foot_row(before).substr(0, 12));
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], c.got ? patch[k] : 0x11) << k;
    if (!c.got) {
      for (auto& record : rx_patch)
        for (uint8_t b : record) ASSERT_EQ(b, 0x11);
    }
    EXPECT_EQ(text_window().x2, 80);
    EXPECT_EQ(text_attr(), 0x1F);
  }
}

// A patch changed in the editor and kept nowhere else is got over only when the user says
// so; Esc sends nothing. A patch got and not saved is no such patch: no question.
TEST(GetPatchMenu, AnEditKeptNowhereIsGotOverOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* what;
    uint8_t edited;
    int answer;  // to the question; 0: none awaited
    bool reply_good;
    bool got;
  } cases[] = {
      {"edited, Esc", 1, 27, true, false},
      {"edited, Enter", 1, 13, true, true},
      {"edited, Enter, a damaged reply", 1, 13, false, false},
      {"got, not edited", 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    ScriptedSynth synth(r.wire);
    const Bytes patch = patch_data(11);
    answer_request(synth, dt1_reply(0, patch), dt1_reply(1, patch, c.reply_good ? 0 : 1));
    bool asked = false;
    if (c.answer)
      r.term.key_when([&] { return asked = r.screen_contains("Unsaved patch. Replace ? Enter=Yes Esc=No"); }, c.answer);
    static uint8_t edited;
    edited = c.edited;
    r.run([] {
      open_for_receiving();
      patch_ready = patch_unsaved = 1;
      patch_edited = edited;
      std::memset(rx_patch, 0x22, sizeof rx_patch);
      std::memset(patch_rows, 0x22, sizeof patch_rows);
      menu_get_patch();
    });
    EXPECT_EQ(asked, c.answer != 0);
    EXPECT_EQ(r.wire.sent.empty(), c.answer == 27) << "nothing sent on Esc";
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], c.got ? patch[k] : 0x22) << k;
    EXPECT_EQ(rx_patch[0][3], c.got ? patch[0] : 0x22);
    EXPECT_EQ(patch_edited, c.got ? 0 : c.edited);
    EXPECT_EQ(patch_ready, 1);
    EXPECT_EQ(patch_unsaved, 1);
    EXPECT_FALSE(r.screen_contains("Enter=Yes"));
  }
}

// A patch got with values above their maximum is taken as it came, and the foot row says how
// many. The patch: every byte 0 (every value at its least) but the planted, each at its
// block (upper partial 1, upper partial 2, upper common, lower partials, lower common,
// patch; 64 bytes each) and offset; a partial's TVA level (0-100) at its 35.
TEST(GetPatchMenu, ValuesPastTheirRangeAreToldOnTheFootRowAndKeptAsTheyCame) {
  const struct {
    const char* what;
    std::vector<std::pair<int, uint8_t>> planted;
    const char* tail;
  } cases[] = {
      {"none", {}, ""},
      {"one", {{4 * 64 + 35, 101}}, "; 1 value past its range: see syxbox info"},
      {"two, one in each part", {{35, 127}, {4 * 64 + 35, 101}}, "; 2 values past their range: see syxbox info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig::Rig r;
    ScriptedSynth synth(r.wire);
    Bytes patch(448, 0);
    // The longest name, 18 characters, from the patch block's byte 0: codes 0 space, 1-26 A-Z.
    const std::string name = "LONGEST NAME OF AB";
    for (int i = 0; i < 18; ++i) patch[6 * 64 + i] = static_cast<uint8_t>(name[i] == ' ' ? 0 : name[i] - 'A' + 1);
    for (const auto& [k, v] : c.planted) patch[k] = v;
    answer_request(synth, dt1_reply(0, patch), dt1_reply(1, patch));
    r.term.key_when([&r] { return r.text(sx(1), sy(4), 14) == " Press any key"; }, 'k');
    r.run([&] {
      open_for_receiving();
      menu_get_patch();
    });
    EXPECT_EQ(patch_ready, 1);
    EXPECT_EQ(foot_row(r.screen_text()), foot_saying("Patch got: " + name + c.tail));
    for (const auto& [k, v] : c.planted) EXPECT_EQ(patch_rows[k / 64][k % 64], v);  // not clamped
  }
}

}  // namespace
