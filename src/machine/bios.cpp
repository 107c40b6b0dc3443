// The BIOS services: cursor (10h) and keyboard (16h).
#include "machine/machine.h"

namespace machine {

void Machine::int10(pc::Regs& r) {
  const uint8_t ah = r.ax >> 8;
  if (ah == 0x01) {
    bios_.cursor_start = r.cx >> 8;
    bios_.cursor_end = r.cx & 0xFF;
  } else if (ah == 0x02) {
    set_cursor_position(r.dx & 0xFF, r.dx >> 8);
  } else if (ah == 0x03) {
    r.cx = static_cast<uint16_t>(bios_.cursor_start << 8 | bios_.cursor_end);
    r.dx = static_cast<uint16_t>(bios_.cursor_row << 8 | bios_.cursor_col);
  }
}

void Machine::int16(pc::Regs& r) {
  const uint8_t ah = r.ax >> 8;
  tick();
  if (virtual_clock_) take_input();
  if (ah == 0x00 || ah == 0x10) {  // wait for a key and take it
    note_activity();
    while (bios_.keys.empty()) {
      idle_wait(virtual_clock_ ? host::kNever : clock_.now_us() + kIdleSleepUs);
      tick();
    }
    r.ax = bios_.keys.front();
    bios_.keys.pop_front();
    take_input();
  } else if (ah == 0x01 || ah == 0x11) {  // is a key waiting?
    if (!bios_.keys.empty()) {
      r.ax = bios_.keys.front();
      return;
    }
    r.ax = 0;
    // A program that only polls the keyboard and the mouse is waiting for the user: let
    // the process sleep until input comes instead of burning a core.
    // After a sleep that brought nothing, the next empty poll sleeps again: a menu that
    // waits costs one turn of its loop a sleep, not the 64 polls that showed it waits.
    if (++idle_polls_ >= kIdlePollsBeforeSleep && mouse_.pending.empty() && pending_keys_.empty()) {
      idle_wait(virtual_clock_ ? host::kNever : clock_.now_us() + kIdleSleepUs);
      tick();
      idle_polls_ = kIdlePollsBeforeSleep - 1;
    }
  }
}

}  // namespace machine
