// The keyboard service (16h): a wait for a key, which is the machine's idle time, and the
// poll that sleeps when the program does nothing else; the mouse service (33h) after it.
#include "machine/machine.h"

namespace machine {

void Machine::int16(pc::Regs& r) {
  const uint8_t ah = r.ax >> 8;
  tick();
  // Every query looks for input: a scripted key is due the moment the program asks, and
  // a terminal that reads a descriptor keeps its own pace.
  take_input();
  if (ah == 0x00 || ah == 0x10) {  // wait for a key and take it
    note_activity();
    while (!keyboard_.key_waiting()) {
      idle_wait();
      tick();
    }
    r.ax = keyboard_.read_key();
    take_input();
  } else if (ah == 0x01 || ah == 0x11) {  // is a key waiting?
    if (keyboard_.key_waiting()) {
      r.ax = keyboard_.next_key();
      return;
    }
    r.ax = 0;
    // A program that only polls the keyboard and the mouse is waiting for the user: let
    // the process sleep until input comes instead of burning a core.
    // After a sleep that brought nothing, the next empty poll sleeps again: a menu that
    // waits costs one turn of its loop a sleep, not the 64 polls that showed it waits.
    if (++idle_polls_ >= kIdlePollsBeforeSleep && mouse_.pending.empty() && !keyboard_.typed_ahead()) {
      idle_wait();
      tick();
      idle_polls_ = kIdlePollsBeforeSleep - 1;
    }
  }
}

void Machine::int33(pc::Regs& r) {
  if (!mouse_.installed) return;  // the vector points at an IRET
  tick();
  take_input();
  mouse_.service(r);
}

}  // namespace machine
