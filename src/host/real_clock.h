// The host's monotonic clock, for the real program.
#pragma once

#include <poll.h>

#include "machine/ports.h"

namespace host {

// The clock reads the host's monotonic time plus an offset, kept within a millisecond or
// so either way. A wait for a time less than kLeadUs ahead does not sleep: the clock steps
// to it, as a virtual clock would, and the next sleep lets real time catch up; so a wire
// of bytes 320 us apart costs a wake-up a millisecond or more, not one a byte. A longer
// wait sleeps until its deadline (a timer armed for the absolute time, never a spin); the
// kernel's wake-up comes late, and the clock then reads as if it had come on time and lets
// the next waits end that much sooner, so lateness does not add up over a schedule.
class RealClock : public Clock {
 public:
  static constexpr uint64_t kLeadUs = 1000;
  static constexpr uint64_t kMakeUpUs = 1000;  // a later wake-up moves the schedule on

  RealClock();
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;
  uint64_t now_us() override;
  void spend_us(uint64_t us) override;
  void wait(uint64_t deadline_us, const std::vector<InputSource*>& sources) override;

 private:
  uint64_t elapsed_us() const;
  // Moves the clock to `until_us` (later than now), sleeping while it is far ahead of
  // real time; input on one of the fds or a signal may end the sleep sooner.
  void advance_to(uint64_t until_us, pollfd* fds, nfds_t nfds);
  uint64_t origin_us_ = 0;
  int64_t offset_us_ = 0;  // the clock's reading less real time
  uint64_t last_us_ = 0;   // the clock never reads less than it did
  int timer_fd_ = -1;
};

}  // namespace host
