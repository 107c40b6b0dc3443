#include "host/sim_link.h"

namespace host {

uint64_t SimLink::next_event_us() const {
  uint64_t t = synth_.next_delivery_us();
  return t == sim::kNoOutput ? machine::kNever : t;
}

std::unique_ptr<machine::MidiLink> make_sim_link(machine::Clock& clock) { return make_sim_link(clock, sim::Options{}); }

std::unique_ptr<machine::MidiLink> make_sim_link(machine::Clock&, const sim::Options& options) {
  return std::make_unique<SimLink>(options);
}

}  // namespace host
