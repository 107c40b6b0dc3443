// A run that must end with the program returning, not halted by a time limit or for want of
// scripted input.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "rig/rig.h"

namespace rig {

inline void run_returns(Rig& r, const std::function<void()>& program) {
  EXPECT_EQ(r.run(program).reason, machine::Halt::Reason::Returned);
}

}  // namespace rig
