#include "app/link_factory.h"

#include "host/device_link.h"
#include "host/rtmidi_link.h"
#include "host/sim_link.h"

namespace host {

std::unique_ptr<MidiLink> open_midi_link(const std::string& argument, Clock& clock, std::string& error) {
  error.clear();
  std::unique_ptr<MidiLink> link;
  if (argument == "sim")
    link = make_sim_link(clock);
  else if (argument.rfind("rtmidi:", 0) == 0)
    link = std::make_unique<RtMidiLink>(argument.substr(7));
  else if (!argument.empty())
    link = std::make_unique<DeviceLink>(argument);
  if (!link) {
    error = "no MIDI port given";
    return nullptr;
  }
  if (!link->open(error)) {
    if (error.empty()) error = "cannot open";
    return nullptr;
  }
  return link;
}

}  // namespace host
