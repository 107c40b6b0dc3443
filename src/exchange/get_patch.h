// Fetching the patch in the synthesizer's temporary area: one RQ1, two DT1 replies.
#pragma once

#include "exchange/transfer_face.h"

namespace syxbox {

// The wire of it: the replies into rx_patch, done when both came as DT1 messages, whole, with
// their own addresses and good checksums; else the first fault met, with its part. The face
// is told a reply that never came as one (a DT1 missing or too long); the parts judged are
// its step PartsJudged.
TransferOutcome fetch_patch(TransferFace& face);
// The screen of it: 1 when the patch came, 0 when it did not. A key pressed while other
// bytes are skipped ends the program.
int get_patch();
// Data bytes of rx_patch into patch_rows.
void rx_to_rows();

}  // namespace syxbox
