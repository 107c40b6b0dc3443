#include "machine/mouse_driver.h"

#include <algorithm>

namespace machine {

void MouseDriver::clamp() {
  x = std::clamp(x, x_min, std::max(x_min, x_max));
  y = std::clamp(y, y_min, std::max(y_min, y_max));
}

void MouseDriver::apply_one() {
  if (pending.empty()) return;
  const InputEvent e = pending.front();
  pending.pop_front();
  const bool left_released = (buttons & 1) && !(e.buttons & 1);
  x = e.x;
  y = e.y;
  clamp();
  buttons = e.buttons;
  if (left_released) {
    ++release_count;
    last_release_x = x;
    last_release_y = y;
  }
}

void MouseDriver::service(pc::Regs& r) {
  if (!installed) return;  // the vector points at an IRET
  switch (r.ax) {
    case 0:
      hide_count = -1;
      x = 320;
      y = 100;
      x_min = 0, x_max = 639, y_min = 0, y_max = 199;
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 1:
      if (hide_count < 0) ++hide_count;
      break;
    case 2: --hide_count; break;
    case 3:
      apply_one();
      r.bx = static_cast<uint16_t>(buttons);
      r.cx = static_cast<uint16_t>(x);
      r.dx = static_cast<uint16_t>(y);
      break;
    case 4:
      x = static_cast<int16_t>(r.cx);
      y = static_cast<int16_t>(r.dx);
      clamp();
      break;
    case 6:
      r.ax = static_cast<uint16_t>(buttons);
      r.bx = static_cast<uint16_t>(release_count);
      r.cx = static_cast<uint16_t>(last_release_x);
      r.dx = static_cast<uint16_t>(last_release_y);
      release_count = 0;
      break;
    case 7:
      x_min = std::min<int16_t>(r.cx, r.dx);
      x_max = std::max<int16_t>(r.cx, r.dx);
      clamp();
      break;
    case 8:
      y_min = std::min<int16_t>(r.cx, r.dx);
      y_max = std::max<int16_t>(r.cx, r.dx);
      clamp();
      break;
    default: break;
  }
}

}  // namespace machine
