// The mouse driver behind interrupt 33h, in text-mode pixels, with its hide counter.
#include "machine/machine.h"

#include <algorithm>

namespace machine {

void MouseDriver::clamp() {
  x = std::clamp(x, x_min, std::max(x_min, x_max));
  y = std::clamp(y, y_min, std::max(y_min, y_max));
}

void Machine::mouse_apply_one() {
  if (mouse_.pending.empty()) return;
  const host::InputEvent e = mouse_.pending.front();
  mouse_.pending.pop_front();
  const bool left_released = (mouse_.buttons & 1) && !(e.buttons & 1);
  mouse_.x = e.x;
  mouse_.y = e.y;
  mouse_.clamp();
  mouse_.buttons = e.buttons;
  if (left_released) {
    ++mouse_.release_count;
    mouse_.last_release_x = mouse_.x;
    mouse_.last_release_y = mouse_.y;
  }
}

void Machine::int33(pc::Regs& r) {
  if (!mouse_.installed) return;  // the vector points at an IRET
  tick();
  if (virtual_clock_) take_input();
  switch (r.ax) {
    case 0:
      mouse_.hide_count = -1;
      mouse_.x = 320;
      mouse_.y = 100;
      mouse_.x_min = 0, mouse_.x_max = 639, mouse_.y_min = 0, mouse_.y_max = 199;
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 1:
      if (mouse_.hide_count < 0) ++mouse_.hide_count;
      break;
    case 2: --mouse_.hide_count; break;
    case 3:
      mouse_apply_one();
      r.bx = static_cast<uint16_t>(mouse_.buttons);
      r.cx = static_cast<uint16_t>(mouse_.x);
      r.dx = static_cast<uint16_t>(mouse_.y);
      break;
    case 4:
      mouse_.x = static_cast<int16_t>(r.cx);
      mouse_.y = static_cast<int16_t>(r.dx);
      mouse_.clamp();
      break;
    case 6:
      r.ax = static_cast<uint16_t>(mouse_.buttons);
      r.bx = static_cast<uint16_t>(mouse_.release_count);
      r.cx = static_cast<uint16_t>(mouse_.last_release_x);
      r.dx = static_cast<uint16_t>(mouse_.last_release_y);
      mouse_.release_count = 0;
      break;
    case 7:
      mouse_.x_min = std::min<int16_t>(r.cx, r.dx);
      mouse_.x_max = std::max<int16_t>(r.cx, r.dx);
      mouse_.clamp();
      break;
    case 8:
      mouse_.y_min = std::min<int16_t>(r.cx, r.dx);
      mouse_.y_max = std::max<int16_t>(r.cx, r.dx);
      mouse_.clamp();
      break;
    default: break;
  }
}

}  // namespace machine
