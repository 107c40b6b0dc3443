// The host's monotonic clock, for the real program.
#pragma once

#include "host/host.h"

namespace host {

class RealClock : public Clock {
 public:
  RealClock();
  bool is_virtual() const override { return false; }
  uint64_t now_us() override;
  void spend_us(uint64_t us) override;
  void wait(uint64_t deadline_us, const std::vector<InputSource*>& sources) override;

 private:
  uint64_t elapsed_us() const;
  uint64_t origin_us_ = 0;
  uint64_t floor_us_ = 0;  // the processor's own time, spent ahead of the clock
};

}  // namespace host
