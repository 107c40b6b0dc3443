// What a --midi argument may name in this build, asked before anything opens.
#pragma once

#include <string>
#include <string_view>

#include "host/rtmidi_built_in.h"

namespace cli {

inline constexpr std::string_view kRtMidiPrefix = "rtmidi:";
inline constexpr std::string_view kRtMidiAbsent =
    "RtMidi is not built into this syxbox (raw MIDI devices and sim only)";

inline bool names_rtmidi(const std::string& argument) { return argument.starts_with(kRtMidiPrefix); }

// Why this build cannot take `argument`, or empty: an RtMidi port where RtMidi is not
// built in. A usage error.
inline std::string midi_argument_refused(const std::string& argument, bool rtmidi_built_in = host::kRtMidiBuiltIn) {
  if (rtmidi_built_in || !names_rtmidi(argument)) return "";
  return "--midi " + argument + ": " + std::string(kRtMidiAbsent);
}

}  // namespace cli
