// Sending patch_rows as two DT1 messages: the bytes on the wire, their sums, the pauses,
// the drain and the menu's refusal.
#include "exchange/send_patch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "exchange/exchange_fixture.h"
#include "exchange/sysex.h"
#include "state/menu_actions.h"
#include "ui/console.h"
#include "ui/frames.h"

namespace {

using namespace syxbox;
using namespace xtest;

void set_rows(const Bytes& patch) {
  for (int k = 0; k < 448; ++k) patch_rows[k / 64][k % 64] = patch[k];
}

const Bytes kNoteOff{0xB0, 0x90, static_cast<uint8_t>(kSendPatchNoteOffKey), 0x00, 0xB0, 0x7B, 0x00};

Bytes expected_wire(const Bytes& patch) { return concat({dt1_reply(0, patch), dt1_reply(1, patch), kNoteOff}); }

TEST(SendPatchWire, TwoMessagesWithTheirSumsThenTheSilencingSequence) {
  rig::Rig r;
  const Bytes patch = patch_data(2);
  r.run([&] {
    open_for_receiving();
    set_rows(patch);
    rows_to_tx();
    send_patch();
  });
  EXPECT_EQ(r.wire.sent_bytes(), expected_wire(patch));
  ASSERT_EQ(r.wire.sent.size(), 266u + 202u + 7u);
  const auto& s = r.wire.sent;
  // 30 ms once the first message's last byte is handed over, 100 ms and the drain before
  // the notes.
  EXPECT_GE(s[266].t_us - s[265].t_us, 30 * kMs);
  EXPECT_LT(s[266].t_us - s[265].t_us, 31 * kMs);
  EXPECT_GE(s[468].t_us - s[467].t_us, 100 * kMs);
}

TEST(SendPatchWire, SplitPartsEndWithTheirMarkerAndKeepTheRestOfTheirRoom) {
  rig::Rig r;
  r.run([] {
    std::memset(tx_part1, 0x33, sizeof tx_part1);
    std::memset(tx_part2, 0x33, sizeof tx_part2);
    set_rows(patch_data(1));
    rows_to_tx();
  });
  const Bytes patch = patch_data(1);
  EXPECT_EQ(Bytes(tx_part1, tx_part1 + 256), Bytes(patch.begin(), patch.begin() + 256));
  EXPECT_EQ(tx_part1[256], 0xFF);
  EXPECT_EQ(tx_part1[257], 0x33);
  EXPECT_EQ(Bytes(tx_part2, tx_part2 + 192), Bytes(patch.begin() + 256, patch.end()));
  EXPECT_EQ(tx_part2[192], 0xFF);
  EXPECT_EQ(tx_part2[193], 0x33);
}

TEST(SendPatchWire, SumsOfAnAllZeroPatchAreThoseOfTheAddressesAlone) {
  rig::Rig r;
  r.run([] {
    open_for_receiving();
    std::memset(patch_rows, 0, sizeof patch_rows);
    rows_to_tx();
    send_patch();
  });
  const Bytes sent = r.wire.sent_bytes();
  EXPECT_EQ(sent[264], 0x00);
  EXPECT_EQ(sent[265], 0xF7);
  EXPECT_EQ(sent[266 + 200], 0x7E);
}

TEST(SendPatchWire, AnFFInThePatchEndsItsPartThere) {
  rig::Rig r;
  Bytes patch = patch_data(3);
  r.run([&] {
    open_for_receiving();
    set_rows(patch);
    rows_to_tx();
    tx_part1[10] = 0xFF;
    send_patch();
  });
  Bytes short_body{0x00, 0x00, 0x00};
  short_body.insert(short_body.end(), patch.begin(), patch.begin() + 10);
  EXPECT_EQ(r.wire.sent_bytes(), concat({message(0x12, short_body), dt1_reply(1, patch), kNoteOff}));
}

TEST(SendPatchDrain, TakesUpToTheFirstF7AndLeavesTheRest) {
  rig::Rig r;
  std::vector<int> left;
  r.run([&] {
    open_for_receiving();
    for (uint8_t b : {0x00, 0xF7, 0x41}) enqueue_byte(b);
    rows_to_tx();
    send_patch();
    for (int b = midi_get(); b >= 0; b = midi_get()) left.push_back(b);
  });
  EXPECT_EQ(left, std::vector<int>{0x41});
}

TEST(SendPatchScreen, StatusTextIsShownWhileSendingAndBlankedAfter) {
  ProbedWire link;
  rig::Rig r(rig::Options{.link = &link});
  bool seen = false;
  // The caller's window: the main menu's inner window (19, 6)-(64, 15).
  link.probe = [&](uint64_t) { seen |= r.text(18 + 4, 5 + 1, 20) == "Sending to Synth -> "; };
  r.run([] {
    open_for_receiving();
    set_text_window(19, 6, 64, 15);
    rows_to_tx();
    send_patch();
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(r.text(22, 6, 20), std::string(20, ' '));
}

TEST(SendPatchMenu, WithoutAPatchTheRefusalShowsAndNothingIsSent) {
  ProbedWire link;
  rig::Rig r(rig::Options{.link = &link});
  uint64_t first_seen = 0, last_seen = 0;
  link.probe = [&](uint64_t now) {
    if (r.text(20, 8, 26) != " You must get patch first ") return;
    if (!first_seen) first_seen = now;
    last_seen = now;
  };
  std::string before;
  r.run([&] {
    open_for_receiving();
    print_formatted("menu");
    before = r.screen_text();
    menu_send_patch();
  });
  EXPECT_TRUE(r.wire.sent.empty());
  EXPECT_GE(last_seen - first_seen, 990 * kMs);
  EXPECT_EQ(keep_position, 1);
  EXPECT_EQ(r.screen_text(), before);
}

TEST(SendPatchMenu, WithAPatchItIsSentAndTheCallersWindowStays) {
  rig::Rig r;
  const Bytes patch = patch_data(4);
  TextWindow after{};
  std::string before;
  r.run([&] {
    open_for_receiving();
    set_text_window(19, 6, 64, 15);
    before = r.screen_text();
    set_rows(patch);
    patch_ready = 1;
    menu_send_patch();
    after = text_window();
  });
  EXPECT_EQ(r.wire.sent_bytes(), expected_wire(patch));
  EXPECT_EQ(keep_position, 1);
  EXPECT_EQ(after.x1, 19);
  EXPECT_EQ(after.y2, 15);
  EXPECT_EQ(above_foot(r.screen_text()), above_foot(before));
  EXPECT_EQ(foot_row(r.screen_text()).substr(0, 13), " Patch sent: ");
}

}  // namespace
