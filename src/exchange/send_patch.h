// Sending the patch in patch_rows to the synthesizer's temporary area as two DT1 messages.
#pragma once

#include "exchange/transfer_face.h"

namespace syxbox {

// The key named in the silencing sequence after a send; All Notes Off follows it anyway.
constexpr int kSendPatchNoteOffKey = 60;

void rows_to_tx();
// The wire of it: tx_part1 and tx_part2 as two DT1 messages, then the notes silenced. The
// face's step Asked comes once both have gone, before the silencing.
void transmit_patch(TransferFace& face);
// The screen of it: writes its status text into the caller's window.
void send_patch();

}  // namespace syxbox
