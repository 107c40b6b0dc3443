// The host's monotonic clock, for the real program.
#pragma once

#include <poll.h>

#include "machine/ports.h"

namespace host {

// The clock reads the host's monotonic time plus an offset. A wait for a time less than
// kLeadUs ahead of real time does not sleep: the clock steps to it, as a virtual clock would,
// and the next sleep lets real time catch up. A wait shorter than kShortWaitUs (a status
// loop on a busy transmitter, a byte's 320 us on the wire) steps while the clock stays
// within kBusyLeadUs: the card hands over a run of bytes a few milliseconds early and the
// process wakes once every few milliseconds, not once every one. A longer wait (every
// pause) keeps the 1 ms lead, so it sleeps until its deadline: a device that got the
// bytes before it early sees it last longer, never shorter (but for the make-up below). A
// sleep is a timer armed for the absolute time, never a spin; the kernel's wake-up comes
// late, and the clock then reads as if it had come on time and lets the next waits end
// that much sooner, so lateness does not add up over a schedule.
class RealClock : public machine::Clock {
 public:
  static constexpr uint64_t kLeadUs = 1000;
  static constexpr uint64_t kShortWaitUs = 500;
  static constexpr uint64_t kBusyLeadUs = 4000;
  static constexpr uint64_t kMakeUpUs = 1000;  // a later wake-up moves the schedule on

  RealClock();
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;
  uint64_t now_us() override;
  void spend_us(uint64_t us) override;
  void wait(uint64_t deadline_us, const std::vector<machine::InputSource*>& sources) override;

 private:
  uint64_t elapsed_us() const;
  uint64_t reading(uint64_t real_us);  // the clock at that real time, never less than before
  // Moves the clock from `from_us`, its reading at real time `real`, to `until_us` (later),
  // sleeping while it is far ahead of real time; input on one of the fds or a signal may
  // end the sleep sooner.
  void advance_to(uint64_t from_us, uint64_t until_us, uint64_t real, pollfd* fds, nfds_t nfds);
  uint64_t origin_us_ = 0;
  int64_t offset_us_ = 0;  // the clock's reading less real time
  uint64_t last_us_ = 0;   // the clock never reads less than it did
  int timer_fd_ = -1;
};

}  // namespace host
