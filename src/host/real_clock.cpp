#include "host/real_clock.h"

#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace host {
namespace {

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
  // The kernel's default 50 us of timer slack would end every sleep later still.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

RealClock::~RealClock() {
  if (timer_fd_ >= 0) ::close(timer_fd_);
}

// Starts at 1 so that 0 stays free for "never seen".
uint64_t RealClock::elapsed_us() const { return monotonic_us() - origin_us_ + 1; }

uint64_t RealClock::now_us() { return reading(elapsed_us()); }

uint64_t RealClock::reading(uint64_t real_us) {
  const int64_t r = static_cast<int64_t>(real_us) + offset_us_;
  last_us_ = std::max(last_us_, static_cast<uint64_t>(std::max<int64_t>(r, 0)));
  return last_us_;
}

// Time spent by the processor counts at once, slept off with the waits: a device that
// compares against the clock (the card's transmitter) sees a status loop take its time.
void RealClock::spend_us(uint64_t us) {
  const uint64_t real = elapsed_us();
  const uint64_t now = reading(real);
  advance_to(now, now + us, real, nullptr, 0);
}

void RealClock::wait(uint64_t deadline_us, const std::vector<machine::InputSource*>& sources) {
  pollfd fds[9];
  nfds_t nfds = 0;
  for (machine::InputSource* s : sources) {
    deadline_us = std::min(deadline_us, s->next_event_us());
    const int fd = s->wait_fd();
    if (fd >= 0 && nfds < 8) fds[nfds++] = pollfd{fd, POLLIN, 0};
  }
  const uint64_t real = elapsed_us();
  const uint64_t now = reading(real);
  if (deadline_us <= now) return;
  if (deadline_us == machine::kNever) {
    // Returns on input or when a signal comes (EINTR): the caller looks again either way.
    ppoll(fds, nfds, nullptr, nullptr);
    return;
  }
  advance_to(now, deadline_us, real, fds, nfds);
}

void RealClock::advance_to(uint64_t from_us, uint64_t until_us, uint64_t real, pollfd* fds, nfds_t nfds) {
  const uint64_t lead = until_us - from_us < kShortWaitUs ? kBusyLeadUs : kLeadUs;
  if (until_us > real + lead) {
    const timespec at = to_timespec(origin_us_ + until_us - 1);
    if (nfds == 0) {
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    } else if (timer_fd_ >= 0) {
      const itimerspec arm{{0, 0}, at};
      timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &arm, nullptr);
      fds[nfds] = pollfd{timer_fd_, POLLIN, 0};
      ppoll(fds, nfds + 1, nullptr, nullptr);
    } else {
      const timespec timeout = to_timespec(until_us - real);
      ppoll(fds, nfds, &timeout, nullptr);
    }
    const uint64_t woke = elapsed_us();
    // Input or a signal ended the sleep early: the clock reads on from real time.
    if (woke < until_us) return;
    offset_us_ = -static_cast<int64_t>(std::min(woke - until_us, kMakeUpUs));
  } else {
    offset_us_ = static_cast<int64_t>(until_us) - static_cast<int64_t>(real);
  }
  last_us_ = std::max(last_us_, until_us);
}

}  // namespace host
