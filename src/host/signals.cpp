#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <atomic>

namespace host {
namespace {

std::atomic<int> g_stop_request{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");

// A signal to stop is answered by the machine at the program's next call; when that has
// not happened by then, the process puts the terminal back and goes.
constexpr unsigned kStopGraceSeconds = 1;

volatile sig_atomic_t g_armed = 0;
char g_reset[512];
size_t g_reset_len = 0;
termios g_saved{};
int g_tty_fd = 0;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_suspend_asked = 0;
volatile sig_atomic_t g_continued = 0;

alignas(16) char g_alt_stack[64 * 1024];

// Async-signal-safe: write(2) and tcsetattr only.
void restore_terminal_now() {
  if (!g_armed) return;
  g_armed = 0;
  size_t done = 0;
  while (done < g_reset_len) {
    const ssize_t n = write(STDOUT_FILENO, g_reset + done, g_reset_len - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  tcsetattr(g_tty_fd, TCSANOW, &g_saved);
}

void on_stop(int sig) {
  if (g_stop_signal != 0) {  // asked twice: go now
    restore_terminal_now();
    _exit(128 + sig);
  }
  g_stop_signal = sig;
  request_stop(sig);
  alarm(kStopGraceSeconds);
}

// The watchdog of a stop, or else an alarm from outside, which ends the program as any
// other stop signal does.
void on_alarm(int sig) {
  if (g_stop_signal == 0) {
    on_stop(sig);
    return;
  }
  restore_terminal_now();
  _exit(128 + g_stop_signal);
}

// Suspending needs the terminal given back first, which is no work for a handler: the
// terminal does it at its next poll.
void on_suspend(int) { g_suspend_asked = 1; }
void on_continue(int) { g_continued = 1; }

void on_crash(int sig) {
  restore_terminal_now();
  // The handler was reset on entry: the signal's own action (a core, say) follows.
  raise(sig);
}

void on_resize(int) { g_resized = 1; }

// A SIGPIPE of our own making is a write to a pipe or socket whose reader has gone (a JACK
// server that stopped, say): the write fails with EPIPE and the link reports the loss. Sent
// from outside, it is a stop like any other.
void on_pipe(int sig, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid != getpid()) on_stop(sig);
}

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;  // no SA_RESTART: a wait is cut short so that the machine looks
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void request_stop(int signal_number) { g_stop_request.store(signal_number); }

int SignalStops::take_stop() {
  // A plain load first: an exchange at every turn costs more than the rest of the turn.
  return g_stop_request.load(std::memory_order_relaxed) != 0 ? g_stop_request.exchange(0) : 0;
}

void install_signal_handlers() {
  stack_t ss{};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  sigaltstack(&ss, nullptr);
  // Every signal whose default is to end the process ends it through the machine, with
  // the terminal given back and the synthesizer silenced.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT})
    set_handler(sig, on_stop, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) set_handler(sig, on_stop, 0);
  set_handler(SIGALRM, on_alarm, 0);
  struct sigaction pipe {};
  pipe.sa_sigaction = on_pipe;
  sigemptyset(&pipe.sa_mask);
  pipe.sa_flags = SA_SIGINFO;
  sigaction(SIGPIPE, &pipe, nullptr);
  // Those whose default leaves a core: the terminal first, then the default.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU})
    set_handler(sig, on_crash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  set_handler(SIGTSTP, on_suspend, SA_RESTART);
  set_handler(SIGCONT, on_continue, SA_RESTART);
  set_handler(SIGWINCH, on_resize, 0);
  set_handler(SIGXFSZ, SIG_IGN, 0);  // a write past the file-size limit fails, and the save says so
  std::atexit(restore_terminal_now);
}

void arm_terminal_restore(const std::string& reset_sequence, const termios& saved, int tty_fd) {
  g_armed = 0;
  g_reset_len = std::min(reset_sequence.size(), sizeof g_reset);
  std::memcpy(g_reset, reset_sequence.data(), g_reset_len);
  g_saved = saved;
  g_tty_fd = tty_fd;
  g_armed = 1;
}

void disarm_terminal_restore() { g_armed = 0; }

bool take_resize_flag() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

void cancel_stop_watchdog() { alarm(0); }

bool take_suspend_request() {
  if (!g_suspend_asked) return false;
  g_suspend_asked = 0;
  return true;
}

bool take_continue_flag() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

void stop_for_suspend() {
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  // Stopped here until continued (fg); discarded at once in an orphaned process group,
  // where no shell could continue it.
  kill(getpid(), SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace host
