// The mouse driver behind interrupt 33h, in text-mode pixels (8 a cell), with its hide
// counter: the pointer shows at 0.
#pragma once

#include <deque>

#include "machine/pc.h"
#include "machine/ports.h"

namespace machine {

class MouseDriver {
 public:
  // A change from the terminal; the driver takes one per position poll.
  void take(const InputEvent& e) {
    if (installed) pending.push_back(e);
  }
  // Interrupt 33h, the function in AX: 0 reset, 1 show, 2 hide, 3 position and buttons,
  // 4 move, 6 releases of the left button, 7 and 8 the horizontal and vertical limits.
  // With no driver installed the registers stay as they were.
  void service(pc::Regs& r);
  bool pointer_shown() const { return installed && hide_count == 0; }
  void clamp();

  bool installed = true;
  int hide_count = -1;
  int x = 320, y = 100, buttons = 0;
  int x_min = 0, x_max = 639, y_min = 0, y_max = 199;
  int release_count = 0, last_release_x = 0, last_release_y = 0;
  std::deque<InputEvent> pending;

 private:
  void apply_one();
};

}  // namespace machine
