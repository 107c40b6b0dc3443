// Sending the patch in patch_rows to the synthesizer's temporary area as two DT1 messages.
#pragma once

namespace syxbox {

// The key named in the silencing sequence after a send; All Notes Off follows it anyway.
constexpr int kSendPatchNoteOffKey = 60;

void rows_to_tx();
// Writes its status text into the caller's window.
void send_patch();

}  // namespace syxbox
