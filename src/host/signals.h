// Signals: a stop request to the machine, a resize flag, and the terminal put back on
// every way out, a crash included.
#pragma once

#include <termios.h>

#include <string>

#include "machine/ports.h"

namespace host {

// Asks the program to stop at its next machine call, as the signal `signal_number` does.
// Safe in a signal handler.
void request_stop(int signal_number);

// The stop requests of this process (its signals, the terminal's hang-up and interrupt
// key), as the machine takes them.
class SignalStops : public machine::StopRequests {
 public:
  int take_stop() override;
};

// Once, before the terminal is taken (so that curses leaves SIGWINCH to us).
void install_signal_handlers();

// While the screen is taken: what a dying process writes to the terminal, and the
// terminal modes to put back. Both are used from signal handlers.
void arm_terminal_restore(const std::string& reset_sequence, const termios& saved, int tty_fd);
void disarm_terminal_restore();

// True once after each change of the terminal's size.
bool take_resize_flag();

// The program has stopped after a signal on its own: no forced exit needed.
void cancel_stop_watchdog();

// True once after each SIGTSTP from outside: the terminal is to be given back, the process
// stopped, and the terminal taken again.
bool take_suspend_request();
// True once after each SIGCONT: whatever the shell drew meanwhile is to be drawn over.
bool take_continue_flag();
// Stops the process as the suspend key does (the terminal already given back); returns
// once it is continued.
void stop_for_suspend();

}  // namespace host
