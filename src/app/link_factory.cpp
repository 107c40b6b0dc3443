#include "app/link_factory.h"

#include <string_view>

#include "host/device_link.h"
#include "host/rtmidi_link.h"
#include "host/sim_link.h"

namespace host {

std::unique_ptr<machine::MidiLink> open_midi_link(const std::string& argument, machine::Clock& clock,
                                                  std::string& error) {
  error.clear();
  std::unique_ptr<machine::MidiLink> link;
  if (argument == "sim") {
    link = make_sim_link(clock);
  } else if (cli::names_rtmidi(argument)) {
#if SYXBOX_HAVE_RTMIDI
    link = std::make_unique<RtMidiLink>(argument.substr(cli::kRtMidiPrefix.size()));
#else
    error = cli::kRtMidiAbsent;
    return nullptr;
#endif
  } else if (!argument.empty()) {
    link = std::make_unique<DeviceLink>(argument);
  }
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
