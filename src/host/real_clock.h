// The host's monotonic clock, for the real program.
#pragma once

#include <poll.h>

#include "host/host.h"

namespace host {

// Waits sleep until their deadline (a timer armed for the absolute time, never a spin).
// A wake-up comes late by the kernel's wake-up time; the clock then reads as if it had
// come on time and lets the next wait end that much sooner, so lateness does not add up
// over a schedule of many short waits.
class RealClock : public Clock {
 public:
  RealClock();
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;
  bool is_virtual() const override { return false; }
  uint64_t now_us() override;
  void spend_us(uint64_t us) override;
  void wait(uint64_t deadline_us, const std::vector<InputSource*>& sources) override;

 private:
  uint64_t elapsed_us() const;
  // Sleeps until elapsed_us() reaches `until_us`, or one of the fds is readable, or a
  // signal comes; on a timely wake the schedule is kept at `until_us`.
  void sleep_until(uint64_t until_us, pollfd* fds, nfds_t nfds);
  uint64_t origin_us_ = 0;
  uint64_t lag_us_ = 0;    // how late the last wake-up came, made up by what follows
  uint64_t floor_us_ = 0;  // the processor's own time, spent ahead of the clock
  uint64_t last_us_ = 0;   // the clock never reads less than it did
  int timer_fd_ = -1;
};

}  // namespace host
