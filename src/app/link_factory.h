// The MIDI link a `--midi` argument names.
#pragma once

#include <memory>
#include <string>

#include "cli/midi_argument.h"
#include "machine/ports.h"

namespace host {

// "sim": the simulated synthesizer; "rtmidi:NAME": the first RtMidi ports whose names
// contain NAME; anything else a device path or an ALSA "hw:CARD,DEV[,SUB]" name. The link
// comes back open; nullptr with `error` set when it cannot be opened.
std::unique_ptr<machine::MidiLink> open_midi_link(const std::string& argument, machine::Clock& clock,
                                                  std::string& error);

}  // namespace host
