// Sending the bank image into the synthesizer's bank area by the handshake load.
#pragma once

#include <cstdint>

namespace syxbox {

// 1 when all 136 packets went out, each followed by an ACK found in the queue, and EOD
// was sent; 0 on Esc at the warning, a key during the transfer or a missing ACK.
int bulk_load(const uint8_t* bank);

}  // namespace syxbox
