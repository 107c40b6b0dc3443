// The keyboard: the BIOS buffer of 15 keys and the keys typed ahead of it; interrupt 16h
// on the machine: extended keys, the poll that does not take, the wait that ends a run.
#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/pc.h"
#include "rig/rig.h"

namespace {

using machine::Keyboard;

machine::InputEvent key(uint8_t ascii, uint8_t scan = 0) {
  machine::InputEvent e;
  e.ascii = ascii;
  e.scan = scan;
  return e;
}

TEST(Keyboard, BufferHoldsFifteenKeysAndTheRestWaitInOrder) {
  Keyboard k;
  for (int i = 0; i < 20; ++i) k.take(key(static_cast<uint8_t>('a' + i)));
  k.refill();
  EXPECT_EQ(k.keys.size(), 15u);
  EXPECT_TRUE(k.typed_ahead());
  std::vector<uint16_t> read;
  while (k.key_waiting()) {
    read.push_back(k.read_key());
    k.refill();
  }
  ASSERT_EQ(read.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(read[i], 'a' + i) << i;
  EXPECT_FALSE(k.typed_ahead());
}

TEST(Keyboard, AKeyIsScanCodeHighAndAsciiLowAndPeekingLeavesIt) {
  Keyboard k;
  k.take(key(0, 72));
  k.take(key('\r', 28));
  k.refill();
  EXPECT_EQ(k.next_key(), 72 << 8);
  EXPECT_EQ(k.next_key(), 72 << 8);
  EXPECT_EQ(k.read_key(), 72 << 8);
  EXPECT_EQ(k.read_key(), 28 << 8 | '\r');
  EXPECT_FALSE(k.key_waiting());
}

// ---- On the machine: interrupt 16h.

TEST(KeyboardOnTheMachine, ExtendedKeysReadAsZeroThenScanCode) {
  rig::Rig r;
  r.term.ext_key(72);
  r.term.key('a');
  r.run([] {
    pc::Regs regs;
    regs.ax = 0x0100;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax, 72 << 8);  // waiting, not taken
    regs.ax = 0;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax, 72 << 8);
    regs.ax = 0;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax & 0xFF, 'a');
    regs.ax = 0x0100;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax, 0);
  });
}

TEST(KeyboardOnTheMachine, WaitingForAKeyWithNothingScriptedEndsTheRun) {
  rig::Rig r;
  const auto h = r.run([] {
    pc::Regs regs;
    pc::int86(0x16, regs);
  });
  EXPECT_EQ(h.reason, machine::Halt::Reason::InputExhausted);
}

// A clock that keeps the ports' own wait for input, as the host's does: the wait for a
// key is cut into slices, and after each the machine looks again, so input that comes
// with no event to wake it (here a key that becomes due unannounced) is read within a
// slice, and a run with nothing scripted does not end.
class SlicingClock : public machine::Clock {
 public:
  uint64_t now_us() override { return now; }
  void spend_us(uint64_t us) override { now += us; }
  void wait(uint64_t deadline_us, const std::vector<machine::InputSource*>& sources) override {
    for (auto* s : sources) deadline_us = std::min(deadline_us, s->next_event_us());
    now = deadline_us == machine::kNever ? now + kHourUs : std::max(now, deadline_us);
  }
  static constexpr uint64_t kHourUs = 3600ull * 1000000;
  uint64_t now = 0;
};

TEST(KeyboardOnTheMachine, WaitForAKeyOnAClockThatSlicesItLooksAgainAfterEachSlice) {
  SlicingClock clock;
  rig::ScriptedTerminal term;
  term.key_when([&] { return clock.now >= 350000; }, 'k');
  machine::Machine m(clock, term, nullptr);
  uint16_t got = 0;
  const auto h = m.run([&] {
    pc::Regs regs;
    pc::int86(0x16, regs);
    got = regs.ax;
  });
  EXPECT_EQ(h.reason, machine::Halt::Reason::Returned);
  EXPECT_EQ(got & 0xFF, 'k');
  EXPECT_GE(clock.now, 400000u);
  EXPECT_LT(clock.now, 400000u + machine::Clock::kIdleSliceUs) << "the key was read late";
}

// A screen that polls the keyboard sleeps once its polls have found nothing; woken by
// something that is not a key (here MIDI bytes), its very next empty poll sleeps again,
// not 64 polls later.
TEST(KeyboardOnTheMachine, PollingAfterAnEmptyWakeSleepsAtTheNextEmptyPoll) {
  rig::Rig r;
  for (int s = 1; s <= 5; ++s) r.wire.arrive(uint64_t(s) * 100000, {0x40});
  r.term.key('k', 600000);
  int polls = 0;
  r.run([&] {
    pc::outp(0x331, 0x3F);
    pc::outp(0x21, 0xFB);  // the default routine takes each byte
    pc::Regs regs;
    do {
      regs.ax = 0x0100;
      pc::int86(0x16, regs);
      ++polls;
    } while (regs.ax == 0);
  });
  EXPECT_LE(polls, 64 + 5 + 1) << "each wake-up polled 64 times before sleeping again";
}

}  // namespace
