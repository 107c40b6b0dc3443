// Sending the bank image into the synthesizer's bank area by the handshake load.
#pragma once

#include <cstdint>

#include "exchange/transfer_face.h"

namespace syxbox {

// The wire of it: done when the WSD and each of the 136 packets were answered by their own
// ACK and EOD was sent; an image that is not a whole bank is refused and nothing is sent;
// declined at the face's go; else the answer that ended it, at its packet (-1 the WSD's):
// anything but an ACK (an ERR only once the packet has been sent again handshake_retries
// times), or a key the face let end it. A failure is answered with RJC, so that the
// synthesizer leaves its receive mode.
TransferOutcome load_bank(const uint8_t* bank, TransferFace& face);
// The screen of it: 1 when the bank went; 0 on Esc at the warning or an image that is not a
// whole bank (nothing sent, see transfer_declined), a key during the transfer (taken), or a
// failure, told until a key.
int bulk_load(const uint8_t* bank);

// The gated lane: each packet goes as soon as the one before is acknowledged, with no fixed
// pauses around it, the handshake being its own flow control. Off: the fixed schedule.
extern bool load_gated;

// What the synthesizer holds once a load stopped with packet p (0-135; below 0, at its
// request) not stored: the packets before it are this bank's, the rest its own.
const char* what_a_stopped_load_leaves(int p);

}  // namespace syxbox
