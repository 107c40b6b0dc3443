#include "ui/mouse.h"

#include "machine/pc.h"
#include "state/state_reset.h"

namespace syxbox {
namespace {

constexpr uint8_t kMouseInt = 0x33;
constexpr uint8_t kVideoInt = 0x10;
constexpr int kCursorInvisible = 0x20;  // bit 5 of the start line
constexpr int kCursorShowEnd = 7;

// AX..DX as the last driver call left them; each operation sets only what it passes.
pc::Regs regs;
// Without a driver the registers come back as they went in, which could pass for a
// reading; mouse_reset tells us once, and the readings then report nothing.
bool driver_absent = false;

const StateReset reset_hook([] {
  regs = pc::Regs{};
  driver_absent = false;
});

void mouse_call() { pc::int86(kMouseInt, regs); }

}  // namespace

int mouse_reset() {
  regs.ax = regs.bx = regs.cx = regs.dx = 0;
  mouse_call();
  driver_absent = regs.ax == 0;
  return regs.ax;
}

void mouse_show() {
  regs.ax = 1;
  mouse_call();
}

void mouse_hide() {
  regs.ax = 2;
  mouse_call();
}

void mouse_status(int& buttons, int& x, int& y) {
  pc::Regs status;
  status.ax = 3;
  pc::int86(kMouseInt, status);
  buttons = driver_absent ? 0 : status.bx;
  x = status.cx;
  y = status.dx;
}

void mouse_set_position(int x, int y) {
  regs.ax = 4;
  regs.cx = static_cast<uint16_t>(x);
  regs.dx = static_cast<uint16_t>(y);
  mouse_call();
}

int mouse_buttons() {
  regs.ax = 6;
  regs.bx = 0;
  mouse_call();
  return driver_absent ? 0 : regs.ax;
}

void mouse_x_range(int min, int max) {
  regs.ax = 7;
  regs.cx = static_cast<uint16_t>(min);
  regs.dx = static_cast<uint16_t>(max);
  mouse_call();
}

void mouse_y_range(int min, int max) {
  regs.ax = 8;
  regs.cx = static_cast<uint16_t>(min);
  regs.dx = static_cast<uint16_t>(max);
  mouse_call();
}

void cursor_shape(int start, int end) {
  pc::Regs video;
  video.ax = 0x0100;
  video.cx = static_cast<uint16_t>(((start & 0xFF) << 8) | (end & 0xFF));
  pc::int86(kVideoInt, video);
}

void cursor_hide() { cursor_shape(kCursorInvisible, kCursorShowEnd); }

void cursor_show() { cursor_shape(0, kCursorShowEnd); }

}  // namespace syxbox
