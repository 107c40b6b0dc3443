// Templates, checksums and the reading steps over the receive queue.
#include "exchange/sysex.h"

#include <gtest/gtest.h>

#include <cstring>

#include "exchange/exchange_fixture.h"
#include "rig/messages.h"
#include "ui/console.h"

namespace {

using namespace syxbox;
using xtest::Bytes;
using xtest::kMs;

void enqueue(const Bytes& bytes) {
  for (uint8_t b : bytes) enqueue_byte(b);
}

Bytes rest_of_queue() {
  Bytes out;
  for (int b = midi_get(); b >= 0; b = midi_get()) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// The skip step of the reader as first written, which the answer's search took over: the
// command value, the last of up to four bytes, or -1 when the queue was found empty.
int skip_step(SkipHook after_byte) {
  int value = -1;
  for (int taken = 1; taken <= 4; ++taken) {
    value = rx_next_byte(kQuietGapMs);
    if (value < 0) return -1;
    if (after_byte) after_byte(taken);
  }
  return value;
}

TEST(SysexTemplates, EachTemplateSendsExactlyItsBytesUpToTheEndValue) {
  struct Case {
    const char* name;
    const uint16_t* values;
    Bytes wire;
  };
  const Case cases[] = {
      {"rq1", rq1_request, msg::kRq1},
      {"dt1 header", dt1_header, {0xF0, 0x41, 0x00, 0x14, 0x12}},
      {"part 1 address", part1_address, {0x00, 0x00, 0x00}},
      {"part 2 address", part2_address, {0x00, 0x02, 0x00}},
      {"rqd", rqd_request, msg::kRqd},
      {"ack", ack_message, msg::kAck},
      {"wsd", wsd_request, msg::kWsd},
      {"eod", eod_message, msg::kEod},
      {"rjc", rjc_message, msg::kRjc},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    r.run([&] {
      xtest::open_for_receiving();
      send_template(c.values);
    });
    EXPECT_EQ(r.wire.sent_bytes(), c.wire) << c.name;
  }
}

TEST(SysexChecksum, RolandSumOfTheExamplesAndOfWrappingRuns) {
  struct Case {
    Bytes run;
    int expected;
  };
  Bytes long_run(600, 0x7F);  // sum past 16 bits
  const Case cases[] = {
      {{}, 0x00},
      {{0x00, 0x00, 0x00, 0x00, 0x03, 0x40}, 0x3D},
      {{0x02, 0x00, 0x00, 0x02, 0x0F, 0x00}, 0x6D},
      {{0x7F, 0x01}, 0x00},
      {{0x40}, 0x40},
      {long_run, static_cast<int>((0u - 600u * 0x7Fu) & 0x7F)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sysex_checksum(c.run.data(), static_cast<int>(c.run.size())), c.expected) << c.run.size();
}

TEST(SysexChecksum, RecordAndSlotSumsCoverPositionsZeroToLastAndNothingOutside) {
  for (int i = 0; i < kRxRecordBytes; ++i) rx_patch[1][i] = static_cast<uint8_t>(i & 0x7F);
  rx_patch[0][kRxRecordBytes - 1] = 0x55;  // just before record 1
  EXPECT_EQ(rx_checksum(rx_patch[1], 5), sysex_checksum(rx_patch[1], 6));
  EXPECT_EQ(rx_checksum(rx_patch[1], -1), 0);
  EXPECT_EQ(rx_checksum(rx_patch[1], -2), 0);
  EXPECT_EQ(rx_checksum(rx_patch[1], 5000), sysex_checksum(rx_patch[1], kRxRecordBytes));
  EXPECT_EQ(rx_checksum(rx_patch[0], 0), sysex_checksum(rx_patch[0], 1));

  static uint8_t bank[kBankImageBytes];
  for (int i = 0; i < kBankImageBytes; ++i) bank[i] = static_cast<uint8_t>((i * 13) & 0x7F);
  EXPECT_EQ(slot_checksum(7, 130, bank), sysex_checksum(bank + 7 * kSlotBytes, 131));
  EXPECT_EQ(slot_checksum(135, 259, bank), sysex_checksum(bank + 135 * kSlotBytes, 260));
  EXPECT_EQ(slot_checksum(135, 999, bank), sysex_checksum(bank + 135 * kSlotBytes, 260));
  EXPECT_EQ(slot_checksum(3, -1, bank), 0);
  EXPECT_EQ(slot_checksum(136, 10, bank), 0);
}

TEST(SysexSteps, SeekTakesUpToTheStartOrStopsOnTheEmptyQueue) {
  struct Case {
    Bytes queue;
    int found;
    Bytes left;
  };
  const Case cases[] = {
      {{0x00, 0xF7, 0xF0, 0x41}, 1, {0x41}},
      {{0x00, 0xF7}, 0, {}},
      {{}, 0, {}},
      {{0xF0, 0xF0, 0x12}, 1, {0xF0, 0x12}},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    r.run([&] {
      xtest::open_for_receiving();
      enqueue(c.queue);
      EXPECT_EQ(seek_step(nullptr), c.found);
      EXPECT_EQ(rest_of_queue(), c.left);
    });
  }
}

TEST(SysexSteps, SeekRunsItsHookForEveryOtherByte) {
  rig::Rig r;
  static int others;
  others = 0;
  r.run([] {
    xtest::open_for_receiving();
    enqueue({0x00, 0x12, 0xF7, 0xF0, 0x99});
    EXPECT_EQ(seek_step([] { ++others; }), 1);
  });
  EXPECT_EQ(others, 3);
}

TEST(SysexSteps, SkipLeavesTheFourthByteOrMinusOneWhenTheQueueRunsDry) {
  struct Case {
    Bytes queue;
    int value;
    Bytes left;
  };
  const Case cases[] = {
      {{0x41, 0x00, 0x14, 0x12, 0x00}, 0x12, {0x00}},
      {{0x41, 0x00}, -1, {}},
      {{0x41, 0x00, 0x14}, -1, {}},
      {{}, -1, {}},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    r.run([&] {
      xtest::open_for_receiving();
      enqueue(c.queue);
      EXPECT_EQ(skip_step(nullptr), c.value);
      EXPECT_EQ(rest_of_queue(), c.left);
    });
  }
}

TEST(SysexSteps, CollectStoresTheBytesThenF7OrFFWhenCutShortOrPastItsLimit) {
  struct Case {
    const char* name;
    Bytes queue;
    int limit;
    Bytes stored;  // including the final value
    int count;
    bool complete, overran;
    Bytes left;
  };
  const Case cases[] = {
      {"whole", {0x00, 0x00, 0x00, 0x12, 0x34, 0xF7}, -1, {0x00, 0x00, 0x00, 0x12, 0x34, 0xF7}, 5, true, false, {}},
      {"the queue runs dry", {0x00, 0x00, 0x00, 0x12}, -1, {0x00, 0x00, 0x00, 0x12, 0xFF}, 4, false, false, {}},
      {"empty", {0xF7, 0x01}, -1, {0xF7}, 0, true, false, {0x01}},
      {"nothing", {}, -1, {0xFF}, 0, false, false, {}},
      {"a status byte", {0x01, 0x02, 0x90, 0x03, 0xF7}, -1, {0x01, 0x02, 0xFF}, 2, false, false, {0x03, 0xF7}},
      {"a new message", {0x01, 0xF0, 0x41}, -1, {0x01, 0xFF}, 1, false, false, {0x41}},
      {"whole at its limit", {0x01, 0x02, 0x03, 0xF7}, 3, {0x01, 0x02, 0x03, 0xF7}, 3, true, false, {}},
      {"one past its limit",
       {0x01, 0x02, 0x03, 0x04, 0xF7, 0x05},
       3,
       {0x01, 0x02, 0x03, 0xFF},
       3,
       false,
       true,
       {0xF7, 0x05}},
      {"short of its limit", {0x01, 0x02, 0xF7}, 3, {0x01, 0x02, 0xF7}, 2, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    r.run([&] {
      xtest::open_for_receiving();
      enqueue(c.queue);
      uint8_t dest[16];
      std::memset(dest, 0xAA, sizeof dest);
      const Collected got = collect_step(dest, 8, nullptr, nullptr, c.limit);
      EXPECT_EQ(got.count, c.count);
      EXPECT_EQ(got.complete, c.complete);
      EXPECT_EQ(got.overran, c.overran);
      EXPECT_EQ(Bytes(dest, dest + c.stored.size()), c.stored);
      EXPECT_EQ(dest[c.stored.size()], 0xAA) << "nothing after the final value";
      EXPECT_EQ(rest_of_queue(), c.left);
    });
  }
}

TEST(SysexSteps, CollectNeverStoresPastItsRoomAndTakesTheOverlongMessageAway) {
  rig::Rig r;
  r.run([] {
    xtest::open_for_receiving();
    Bytes body(300, 0x11);
    body.push_back(0xF7);
    body.push_back(0x42);  // the next message's first byte stays
    enqueue(body);
    uint8_t dest[270];
    std::memset(dest, 0xAA, sizeof dest);
    const Collected got = collect_step(dest, 260, nullptr, nullptr);
    EXPECT_TRUE(got.overran);
    EXPECT_EQ(got.count, 260);
    for (int i = 0; i < 260; ++i) ASSERT_EQ(dest[i], 0x11) << i;
    for (int i = 260; i < 270; ++i) ASSERT_EQ(dest[i], 0xAA) << i;
    EXPECT_EQ(rest_of_queue(), Bytes{0x42});
  });
}

TEST(SysexSteps, ExactlyFullRoomTakesNoFinalValue) {
  rig::Rig r;
  r.run([] {
    xtest::open_for_receiving();
    Bytes body(260, 0x22);
    body.push_back(0xF7);
    enqueue(body);
    uint8_t dest[261];
    dest[260] = 0xAA;
    const Collected got = collect_step(dest, 260, nullptr, nullptr);
    EXPECT_TRUE(got.complete);
    EXPECT_FALSE(got.overran);
    EXPECT_EQ(got.count, 260);
    EXPECT_EQ(dest[260], 0xAA);
  });
}

TEST(SysexReader, RealTimeBytesAmongTheDataAreNotStored) {
  rig::Rig r;
  r.run([] {
    xtest::open_for_receiving();
    enqueue({0xF8, 0xF0, 0xFE, 0x41, 0x00, 0xF8, 0x14, 0x12, 0x01, 0xFE, 0x02, 0xF8, 0xF7});
    ASSERT_EQ(seek_step(nullptr), 1);
    EXPECT_EQ(skip_step(nullptr), 0x12);
    uint8_t dest[8] = {};
    const Collected got = collect_step(dest, 8, nullptr, nullptr);
    EXPECT_EQ(got.count, 2);
    EXPECT_EQ(Bytes(dest, dest + 3), (Bytes{0x01, 0x02, 0xF7}));
  });
}

// The waits are what lets a reader keep up with a line of today.
TEST(SysexReader, AnAnswerStartingWithinTheAnswerWaitIsFoundAndALaterOneIsNot) {
  struct Case {
    uint64_t delay_us;
    int found;
  };
  const Case cases[] = {
      {0, 1}, {150 * kMs, 1}, {kAnswerWaitMs * kMs - 2 * kMs, 1}, {kAnswerWaitMs * kMs + 20 * kMs, 0}};
  for (const auto& c : cases) {
    rig::Rig r;
    r.run([&] {
      xtest::open_for_receiving();
      r.wire.arrive(r.now_us() + c.delay_us, {0xF0});
      EXPECT_EQ(seek_step(nullptr), c.found) << c.delay_us;
    });
  }
}

TEST(SysexReader, BurstsWithGapsShorterThanTheQuietGapAreCollectedWhole) {
  rig::Rig r;
  r.run([&] {
    xtest::open_for_receiving();
    // 200 bytes handed over four at a time, 1 to 7 ms apart.
    uint64_t t = r.now_us() + kMs;
    for (int i = 0; i < 200; i += 4) {
      Bytes burst;
      for (int j = i; j < i + 4; ++j) burst.push_back(static_cast<uint8_t>(j & 0x7F));
      if (i + 4 >= 200) burst.push_back(0xF7);
      r.wire.arrive(t, burst, 0);
      t += static_cast<uint64_t>(1 + (i / 4) % 7) * kMs;
    }
    static uint8_t dest[260];
    const Collected got = collect_step(dest, 260, nullptr, nullptr);
    EXPECT_TRUE(got.complete);
    EXPECT_EQ(got.count, 200);
    for (int j = 0; j < 200; ++j) ASSERT_EQ(dest[j], j & 0x7F) << j;
  });
}

TEST(SysexReader, ASilenceLongerThanTheQuietGapEndsTheMessage) {
  rig::Rig r;
  r.run([&] {
    xtest::open_for_receiving();
    r.wire.arrive(r.now_us(), {0x01, 0x02, 0x03});
    r.wire.arrive(r.now_us() + (kQuietGapMs + 15) * kMs, {0x04, 0xF7});
    uint8_t dest[8] = {};
    const Collected got = collect_step(dest, 8, nullptr, nullptr);
    EXPECT_FALSE(got.complete);
    EXPECT_EQ(got.count, 3);
    EXPECT_EQ(dest[3], 0xFF);
  });
}

TEST(SysexReader, NextByteGivesUpAfterItsWait) {
  rig::Rig r;
  r.run([&] {
    xtest::open_for_receiving();
    const uint64_t start = r.now_us();
    EXPECT_EQ(rx_next_byte(7), -1);
    const uint64_t waited = r.now_us() - start;
    EXPECT_GE(waited, 7 * kMs);
    EXPECT_LT(waited, 9 * kMs);
  });
}

}  // namespace

namespace {

using namespace syxbox;
using xtest::Bytes;

TEST(SysexReader, AnAnswerIsThisSynthesizersFirstMessageOthersPassedOver) {
  struct Case {
    const char* name;
    Bytes queue;
    int command;
    Bytes left;
  };
  const Case cases[] = {
      {"ours at once", {0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7}, 0x43, {0xF7}},
      {"another maker's first", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7}, 0x43, {0xF7}},
      {"another device's first", {0xF0, 0x41, 0x10, 0x14, 0x12, 0x01, 0xF7, 0xF0, 0x41, 0x00, 0x14, 0x12}, 0x12, {}},
      {"another model's first", {0xF0, 0x41, 0x00, 0x16, 0x12, 0xF7, 0xF0, 0x41, 0x00, 0x14, 0x12}, 0x12, {}},
      {"another maker's cut by ours", {0xF0, 0x43, 0x10, 0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7}, 0x43, {0xF7}},
      {"a header broken by a status byte", {0xF0, 0x41, 0x90, 0x40, 0xF0, 0x41, 0x00, 0x14, 0x45}, 0x45, {}},
      {"another maker's, then nothing", {0xF0, 0x43, 0x10, 0x4C, 0x00}, -1, {}},
      {"ours cut inside its header", {0xF0, 0x41, 0x00}, kAnswerCut, {}},
      {"nothing", {}, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig::Rig r;
    r.run([&] {
      xtest::open_for_receiving();
      enqueue(c.queue);
      EXPECT_EQ(seek_answer(kAnswerWaitMs, nullptr, nullptr), c.command);
      EXPECT_EQ(rest_of_queue(), c.left);
    });
  }
}

TEST(SysexReader, OtherMessagesDoNotStretchTheAnswerWait) {
  // Another maker's messages every 50 ms, for ever: the wait still ends on time.
  rig::Rig r;
  r.run([&] {
    xtest::open_for_receiving();
    const uint64_t start = r.now_us();
    for (uint64_t t = 0; t < 4000 * kMs; t += 50 * kMs)
      r.wire.arrive(start + t, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    EXPECT_EQ(seek_answer(kAnswerWaitMs, nullptr, nullptr), -1);
    EXPECT_LT(r.now_us() - start, (kAnswerWaitMs + kQuietGapMs + 20) * kMs);
  });
}

TEST(SysexReader, AWaitingKeyEndsAWatchedWaitOnceTheLineHasBeenQuietAWhile) {
  struct Case {
    bool watch;
    uint64_t waited_ms;  // until the wait ended
    int result;
  };
  for (const Case c : {Case{true, kKeyPatienceMs, kKeyPressed}, Case{false, 100, kNoByte}}) {
    rig::Rig r;
    r.term.key('x');
    r.run([&] {
      xtest::open_for_receiving();
      reader_watch_keys(c.watch);
      // Bytes 5 ms apart keep the line busy for 50 ms first: no key breaks into that.
      const uint64_t start = r.now_us();
      for (int i = 0; i < 10; ++i) r.wire.arrive(start + (i + 1) * 5 * kMs, {static_cast<uint8_t>(i)});
      for (int i = 0; i < 10; ++i) ASSERT_EQ(rx_next_byte(100), i);
      const uint64_t quiet_from = r.now_us();
      EXPECT_EQ(rx_next_byte(100), c.result);
      EXPECT_EQ(reader_saw_key(), c.watch);
      EXPECT_NEAR(static_cast<double>(r.now_us() - quiet_from), c.waited_ms * 1000.0, 2000.0);
      EXPECT_EQ(key_waiting(), 1) << "the key is left for the operation to take";
      reader_watch_keys(false);
    });
  }
}

}  // namespace
