// Program changes picked from the bank listing: the synthesizer switches to a patch of its
// own bank.
#pragma once

namespace syxbox {

// C0h on the unit's channel and the patch's place in the bank (0-63).
void send_program_change(int place);
// Picks until Esc; each pick sends C0h (on the unit's channel) and the patch's place in the bank.
void program_change_picker();

}  // namespace syxbox
