// The simulated synthesizer behind a link, for a test or a benchmark to look at or set up.
#pragma once

#include "host/sim_link.h"

namespace rig {

// nullptr for a link that is no SimLink.
inline sim::Synth* synth_of(machine::MidiLink& link) {
  auto* sim_link = dynamic_cast<host::SimLink*>(&link);
  return sim_link ? &sim_link->synth() : nullptr;
}

}  // namespace rig
