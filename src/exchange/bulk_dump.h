// Receiving the synthesizer's bank area into the bank image by the handshake dump.
#pragma once

#include <cstdint>

#include "exchange/transfer_face.h"

namespace syxbox {

// The wire of it: done when all 136 packets came whole, each with its own address, length
// and checksum; declined at the face's go; else the packet that failed: timed out, cut
// short, malformed or a bad sum (after asking for it again with ERR handshake_retries
// times), rejected by the synthesizer's RJC, or a key the face let end it. A failure is
// answered with RJC, so that the synthesizer leaves the dump.
TransferOutcome dump_bank(uint8_t* bank, TransferFace& face);
// The screen of it: 1 when the bank came; 0 on Esc at the prompt, a key during the transfer
// (taken) or a packet that failed, told until a key.
int bulk_dump(uint8_t* bank);
void send_ack();

}  // namespace syxbox
