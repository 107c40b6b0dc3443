// Fetching the patch in the synthesizer's temporary area: one RQ1, two DT1 replies.
#pragma once

namespace syxbox {

// 1 when both replies came as DT1 messages, whole, with their own addresses and good
// checksums; 0 when either was missing, not a DT1, too long, cut short or damaged. A key
// pressed while other bytes are skipped ends the program.
int get_patch();
// Data bytes of rx_patch into patch_rows.
void rx_to_rows();

}  // namespace syxbox
