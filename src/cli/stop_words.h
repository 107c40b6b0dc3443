// What the program could not send itself when a signal stopped it in the middle of its work.
#pragma once

#include "machine/ports.h"

namespace cli {

// RJC when a handshake transfer was under way, so that the synthesizer leaves it rather than
// wait for a packet or an ACK that will not come, then All Notes Off, so that no note it had
// sounding hangs. Sent as the card would, a byte every 320 us, and given that long to cross
// before the line is closed.
void send_stop_words(machine::MidiLink& link, machine::Clock& clock);

}  // namespace cli
