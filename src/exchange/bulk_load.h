// Sending the bank image into the synthesizer's bank area by the handshake load.
#pragma once

#include <cstdint>

namespace syxbox {

// 1 when the WSD and each of the 136 packets were answered by their own ACK and EOD was
// sent; 0 on Esc at the warning or an image that is not a whole bank (nothing sent, see
// transfer_declined), a key during the transfer (taken), or any answer but an ACK (an ERR
// only once the packet has been sent again handshake_retries times).
int bulk_load(const uint8_t* bank);

// The gated lane: each packet goes as soon as the one before is acknowledged, with no fixed
// pauses around it, the handshake being its own flow control. Off: the fixed schedule.
extern bool load_gated;

// What the synthesizer holds once a load stopped with packet p (0-135; below 0, at its
// request) not stored: the packets before it are this bank's, the rest its own.
const char* what_a_stopped_load_leaves(int p);

}  // namespace syxbox
