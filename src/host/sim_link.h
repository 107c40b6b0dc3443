// The simulated synthesizer as a MIDI link, in process and on the machine's clock.
#pragma once

#include <memory>

#include "machine/ports.h"
#include "sim/synth.h"

namespace host {

class SimLink : public machine::MidiLink {
 public:
  explicit SimLink(const sim::Options& options = {}) : synth_(options) {}
  bool open(std::string&) override { return true; }
  // The byte has crossed the wire, and reached the synthesizer, 320 us after it starts.
  void send(uint8_t byte, uint64_t start_us) override { synth_.feed(byte, start_us + sim::kByteWireUs); }
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override { synth_.take_output(now_us, out); }
  uint64_t next_event_us() const override;
  sim::Synth& synth() { return synth_; }

 private:
  sim::Synth synth_;
};

// The clock is the machine's; the link needs no clock of its own, as every byte carries
// its time, so the same link serves the real and the virtual clock.
std::unique_ptr<machine::MidiLink> make_sim_link(machine::Clock& clock);
std::unique_ptr<machine::MidiLink> make_sim_link(machine::Clock& clock, const sim::Options& options);

}  // namespace host
