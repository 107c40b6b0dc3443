#include "host/real_clock.h"

#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace host {
namespace {

// Spent time may run this far ahead of the clock before a sleep catches it up, so that a
// loop of status reads costs a sleep now and then rather than a system call each.
constexpr uint64_t kSpendSlackUs = 200;
// Lateness made up by the next waits, at most: a wake-up later than this (a stopped or
// starved process) moves the schedule on rather than cutting the next pauses short.
constexpr uint64_t kMakeUpUs = 1000;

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
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

RealClock::~RealClock() {
  if (timer_fd_ >= 0) ::close(timer_fd_);
}

// Starts at 1 so that 0 stays free for "never seen".
uint64_t RealClock::elapsed_us() const { return monotonic_us() - origin_us_ + 1; }

// Time spent by the processor counts at once, slept off or not: a device that compares
// against the clock (the card's transmitter) then sees a status loop take its time.
uint64_t RealClock::now_us() {
  const uint64_t elapsed = elapsed_us();
  last_us_ = std::max({last_us_, elapsed - std::min(lag_us_, elapsed), floor_us_});
  return last_us_;
}

void RealClock::spend_us(uint64_t us) {
  floor_us_ = now_us() + us;
  if (floor_us_ > elapsed_us() + kSpendSlackUs) sleep_until(floor_us_, nullptr, 0);
}

void RealClock::wait(uint64_t deadline_us, const std::vector<InputSource*>& sources) {
  pollfd fds[9];
  nfds_t nfds = 0;
  for (InputSource* s : sources) {
    deadline_us = std::min(deadline_us, s->next_event_us());
    const int fd = s->wait_fd();
    if (fd >= 0 && nfds < 8) fds[nfds++] = pollfd{fd, POLLIN, 0};
  }
  if (deadline_us <= now_us()) return;
  sleep_until(deadline_us, fds, nfds);
}

void RealClock::sleep_until(uint64_t until_us, pollfd* fds, nfds_t nfds) {
  if (until_us != kNever && until_us > elapsed_us()) {
    const timespec at = to_timespec(origin_us_ + until_us - 1);
    if (nfds == 0) {
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    } else if (timer_fd_ >= 0) {
      const itimerspec arm{{0, 0}, at};
      timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &arm, nullptr);
      fds[nfds] = pollfd{timer_fd_, POLLIN, 0};
      ppoll(fds, nfds + 1, nullptr, nullptr);
    } else {
      const uint64_t elapsed = elapsed_us();
      const timespec timeout = to_timespec(until_us > elapsed ? until_us - elapsed : 0);
      ppoll(fds, nfds, &timeout, nullptr);
    }
  } else if (until_us == kNever) {
    // Returns on input or when a signal comes (EINTR): the caller looks again either way.
    ppoll(fds, nfds, nullptr, nullptr);
    return;
  }
  // Input and signals may end the sleep early; only a wake at or after the deadline sets
  // the schedule.
  const uint64_t elapsed = elapsed_us();
  if (elapsed >= until_us) {
    lag_us_ = std::min(elapsed - until_us, kMakeUpUs);
    last_us_ = std::max(last_us_, until_us);
  }
}

}  // namespace host
