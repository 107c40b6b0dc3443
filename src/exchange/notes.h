// Note messages on the unit's channel: the right mouse button's note and the silencing sequence.
#pragma once

namespace syxbox {

void note_on(int key, int velocity);
void note_off(int key);

// The right mouse button's note, as every list plays it: its key by the pointer's column,
// its velocity by the pointer's height, sounding until the button comes up.
struct PointerNote {
  bool sounding = false;
  int key = 0;
  // One poll's buttons and pointer (the driver's pixels).
  void follow(int buttons, int x, int y);
  void stop();
};

}  // namespace syxbox
