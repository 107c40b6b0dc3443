// Receiving the synthesizer's bank area into the bank image by the handshake dump.
#pragma once

#include <cstdint>

namespace syxbox {

// 1 when all 136 packets came whole with good checksums; 0 on Esc at the prompt, a key
// during the transfer, or a packet that failed (missing, cut short, too long, bad sum).
int bulk_dump(uint8_t* bank);
void send_ack();

}  // namespace syxbox
