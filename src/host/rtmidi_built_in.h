// Whether this build has RtMidi. Without it the port names still work, but no RtMidiLink is
// built and rtmidi_ports does not exist.
#pragma once

#ifndef SYXBOX_HAVE_RTMIDI
#error "SYXBOX_HAVE_RTMIDI is set by the build (its SYXBOX_RTMIDI option)"
#endif

namespace host {

inline constexpr bool kRtMidiBuiltIn = SYXBOX_HAVE_RTMIDI;

}  // namespace host
