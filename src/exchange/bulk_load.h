// Sending the bank image into the synthesizer's bank area by the handshake load.
#pragma once

#include <cstdint>

namespace syxbox {

// 1 when the WSD and each of the 136 packets were answered by their own ACK and EOD was
// sent; 0 on Esc at the warning or an image that is not a whole bank (nothing sent, see
// transfer_declined), a key during the transfer (taken), or any answer but an ACK.
int bulk_load(const uint8_t* bank);

}  // namespace syxbox
