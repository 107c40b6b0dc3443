#include "host/real_clock.h"

#include <poll.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>

namespace host {
namespace {

// Spent time may run this far ahead of the clock before a sleep catches it up, so that a
// loop of status reads costs a sleep now and then rather than a system call each.
constexpr uint64_t kSpendSlackUs = 200;
// A sleep ends late by the kernel's wake-up time; the last stretch before a deadline is
// spun instead, so that a reader's many millisecond pauses each last one millisecond.
constexpr uint64_t kSpinUs = 80;

uint64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

timespec to_timespec(uint64_t us) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(us / 1000000u);
  ts.tv_nsec = static_cast<long>(us % 1000000u) * 1000;
  return ts;
}

}  // namespace

RealClock::RealClock() : origin_us_(monotonic_us()) {
  // The readers pause a millisecond per byte; the kernel's default 50 us of timer slack
  // would add a tenth to every such pause.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

// Starts at 1 so that 0 stays free for "never seen".
uint64_t RealClock::elapsed_us() const { return monotonic_us() - origin_us_ + 1; }

// Time spent by the processor counts at once, slept off or not: a device that compares
// against the clock (the card's transmitter) then sees a status loop take its time.
uint64_t RealClock::now_us() { return std::max(elapsed_us(), floor_us_); }

void RealClock::spend_us(uint64_t us) {
  const uint64_t elapsed = elapsed_us();
  floor_us_ = std::max(floor_us_, elapsed) + us;
  if (floor_us_ > elapsed + kSpendSlackUs) {
    const timespec ts = to_timespec(floor_us_ - elapsed);
    nanosleep(&ts, nullptr);
  }
}

void RealClock::wait(uint64_t deadline_us, const std::vector<InputSource*>& sources) {
  pollfd fds[8];
  nfds_t nfds = 0;
  for (InputSource* s : sources) {
    deadline_us = std::min(deadline_us, s->next_event_us());
    const int fd = s->wait_fd();
    if (fd >= 0 && nfds < sizeof fds / sizeof fds[0]) fds[nfds++] = pollfd{fd, POLLIN, 0};
  }
  const uint64_t now = now_us();
  timespec timeout{};
  const timespec* limit = nullptr;
  if (deadline_us != kNever) {
    if (deadline_us <= now) return;
    if (deadline_us - now <= kSpinUs) {
      while (now_us() < deadline_us) {
      }
      return;
    }
    timeout = to_timespec(deadline_us - now - kSpinUs);
    limit = &timeout;
  }
  // Returns on input, at the deadline, or when a signal comes (EINTR): the caller looks
  // again in every case.
  ppoll(fds, nfds, limit, nullptr);
}

}  // namespace host
