// The MIDI link a `--midi` argument names.
#pragma once

#include <memory>
#include <string>

#include "host/rtmidi_link.h"
#include "machine/ports.h"

namespace host {

// "sim": the simulated synthesizer; "rtmidi:NAME": the first RtMidi ports whose names
// contain NAME; anything else a device path or an ALSA "hw:CARD,DEV[,SUB]" name. The link
// comes back open; nullptr with `error` set when it cannot be opened.
// Why this build cannot take `argument`, or empty: an RtMidi port where RtMidi is not
// built in. A usage error, told before anything opens.
std::string midi_argument_refused(const std::string& argument, bool rtmidi_built_in = kRtMidiBuiltIn);

std::unique_ptr<machine::MidiLink> open_midi_link(const std::string& argument, machine::Clock& clock, std::string& error);

}  // namespace host
