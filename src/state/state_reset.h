// Every module's state can be put back to its start values, so that each test starts a
// fresh program. A module registers its reset once, at static initialisation:
//   static const syxbox::StateReset reset_hook([] { ... });
#pragma once

namespace syxbox {

struct StateReset {
  explicit StateReset(void (*reset)());
};

// Puts every registered module back to its start values.
void reset_program_state();

}  // namespace syxbox
