// Note messages on the unit's channel: the right mouse button's note and the silencing sequence.
#pragma once

namespace syxbox {

void note_on(int key, int velocity);
void note_off(int key);

}  // namespace syxbox
