#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "host/real_clock.h"

namespace {

struct FdSource : machine::InputSource {
  int fd = -1;
  uint64_t next = machine::kNever;
  int wait_fd() const override { return fd; }
  uint64_t next_event_us() const override { return next; }
};

TEST(RealClock, SpentTimeHasElapsedOnTheClockLessTheSlack) {
  host::RealClock clock;
  const uint64_t start = clock.now_us();
  for (int i = 0; i < 5000; ++i) clock.spend_us(1);
  EXPECT_GE(clock.now_us() - start, 5000u - 200u) << "a loop of status reads ran faster than the original PC";
}

// A wire's worth of short waits and a reader's millisecond pauses: the clock reaches
// every deadline (no wait ends early on its own reading), steps over the short waits no
// further than its busy lead ahead of real time (the short waits it steps over are slept
// off later), and is back within its 1 ms lead after every pause, so bytes sent after a
// pause are at most that early.
TEST(RealClock, ShortWaitsStepAheadWithinTheBusyLeadAndPausesBringTheClockBack) {
  const auto real_us = [start = std::chrono::steady_clock::now()] {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  };
  host::RealClock clock;
  const uint64_t start = clock.now_us();
  uint64_t scheduled = start;
  for (int i = 0; i < 200; ++i) {
    const bool pause = i % 16 == 15;
    scheduled += pause ? 1000 : 320;
    clock.wait(scheduled, {});
    ASSERT_GE(clock.now_us(), scheduled) << "wait " << i << " ended before its deadline";
    const uint64_t lead = pause ? host::RealClock::kLeadUs : host::RealClock::kBusyLeadUs;
    ASSERT_LE(clock.now_us() - start, real_us() + lead + 1) << "wait " << i;
  }
}

TEST(RealClock, WaitReturnsForReadableInputAndDueEventsBeforeAFarDeadline) {
  host::RealClock clock;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  FdSource readable;
  readable.fd = fds[0];
  FdSource none;
  const uint64_t far = clock.now_us() + 60'000'000;
  clock.wait(far, {&none, &readable});
  EXPECT_LT(clock.now_us(), far);

  FdSource due;
  due.next = clock.now_us();  // already due
  clock.wait(machine::kNever, {&due});
  EXPECT_LT(clock.now_us(), far);
  clock.wait(0, {});  // a deadline passed: at once
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
