// The screen tests' input: an event every 10 ms, the first at `start_us`; and a copy of the
// screen to compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "rig/input_script.h"
#include "rig/rig.h"

namespace uitest {

class UserScript : public rig::InputScript {
 public:
  explicit UserScript(rig::Rig& r, uint64_t start_us = 10000) : InputScript(r, 10000, start_us) {}
};

using rig::kDown;
using rig::kF1;
using rig::kLeft;
using rig::kPgDn;
using rig::kPgUp;
using rig::kRight;
using rig::kUp;

inline std::vector<uint8_t> video_copy(rig::Rig& r) {
  return std::vector<uint8_t>(r.pc->video(), r.pc->video() + 4000);
}

}  // namespace uitest
