// Receiving the synthesizer's bank area into the bank image by the handshake dump.
#pragma once

#include <cstdint>

namespace syxbox {

// 1 when all 136 packets came whole, each with its own address, length and checksum; 0 on
// Esc at the prompt (see transfer_declined), a key during the transfer (taken), or a packet
// that failed: timed out, cut short, malformed or a bad sum, answered by RJC (after asking
// for it again with ERR handshake_retries times).
int bulk_dump(uint8_t* bank);
void send_ack();

}  // namespace syxbox
