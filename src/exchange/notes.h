// Channel-1 note messages: the right mouse button's note and the silencing sequence.
#pragma once

namespace syxbox {

void note_on(int key, int velocity);
void note_off(int key);

}  // namespace syxbox
