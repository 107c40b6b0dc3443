// The emulated PC: just the devices the program needs, deterministic and single-threaded.
// The machine advances only when the program calls it (a port access, an interrupt-flag
// change, a service call, a pause); at each such point it takes in what the host has
// delivered and lets pending interrupts land.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/io_ports.h"
#include "machine/keyboard.h"
#include "machine/mouse_driver.h"
#include "machine/mpu401_card.h"
#include "machine/pc.h"
#include "machine/pic.h"
#include "machine/ports.h"
#include "machine/video_memory.h"

namespace machine {

// How a run of the program ended. Thrown through program code by the machine and caught
// by Machine::run; program code never catches it.
struct Halt {
  enum class Reason { Returned, Exit, Terminate, InputExhausted, TimeLimit, Signal, NoTerminal };
  int status = 0;
  Reason reason = Reason::Returned;
};

struct Config {
  uint16_t mpu_base = 0x330;
  int mpu_irq = 2;           // the card's interrupt-line jumper
  bool mouse_driver = true;  // false: no driver installed
  bool mono = false;         // a monochrome display whatever the terminal can do
  // The files the DOS services use; none: those given to use_files.
  Files* files = nullptr;
  // Where standard output and error go besides the machine's own record of them; none:
  // only there (a test reads them from the record).
  Streams* streams = nullptr;
  // Where a stop from outside comes from; none: the program is never stopped from outside.
  StopRequests* stops = nullptr;
  // The patch library; none: every call answers NoLibrary.
  Library* library = nullptr;
  // The card in the slot when there is a link; none: the machine's own (a test gives one
  // with a fault).
  Mpu401Card* card = nullptr;
};

class Machine {
 public:
  Machine(Clock& clock, Terminal& terminal, MidiLink* link, Config config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs the program entry inside the machine and tells how it ended. The terminal is
  // given back and buffered standard error written out before it returns.
  Halt run(const std::function<void()>& entry);

  // Devices, for the host and for tests.
  uint8_t* video() { return video_.cells; }
  VideoMemory& video_memory() { return video_; }
  Pic& pic() { return pic_; }
  Mpu401Card* mpu() { return card_present_ ? card_ : nullptr; }
  MouseDriver& mouse() { return mouse_; }
  Keyboard& keyboard() { return keyboard_; }
  Clock& clock() { return clock_; }
  Terminal& terminal() { return terminal_; }
  const Config& config() const { return config_; }
  bool interrupt_flag() const { return if_flag_; }
  std::string stdout_text() const { return stdout_log_; }  // all the program wrote there
  std::string stderr_text() const { return stderr_log_; }
  uint64_t now_us() { return clock_.now_us(); }
  Files* files_port() const { return config_.files; }
  Library* library_port() const { return config_.library; }

  // ---- What pc:: calls. Program code goes through pc.h, not here.
  uint8_t inp(uint16_t port);
  void outp(uint16_t port, uint8_t value);
  void disable();
  void enable();
  pc::Handler get_vector(uint8_t vector) const { return vectors_[vector]; }
  void set_vector(uint8_t vector, pc::Handler handler);
  void int86(uint8_t number, pc::Regs& regs);
  void set_cursor_position(int col, int row);
  void pause_ms(unsigned ms);
  void yield();
  void write_stdout(const char* text, size_t n);
  void write_stderr(const char* text, size_t n);
  int read_stdin_char();
  [[noreturn]] void exit_program(int status);
  [[noreturn]] void terminate_program(int status);
  // Raises an interrupt request with no device behind it (tests).
  void raise_irq(int line) { pic_.raise(line); }
  // Takes the full screen if it is not yet taken; halts with status 2 when it cannot.
  void need_screen();
  // Time that passes and the devices served, for the services of other files.
  void tick();
  // The program doing something other than wait; an interrupt routine's port accesses
  // (a MIDI byte landing while a screen waits) are not that.
  void note_activity() {
    if (!in_interrupt_) idle_polls_ = 0;
  }

 private:
  static constexpr uint64_t kInputPollUs = 1000;    // a turn asks the terminal at most once a millisecond
  static constexpr uint64_t kPresentUs = 16000;     // and drawn at most about 60 times a second
  static constexpr int kIdlePollsBeforeSleep = 64;  // key polls with nothing else happening

  void take_input();
  void deliver_interrupts();
  void present(bool force);
  void idle_wait();
  uint64_t next_turn_us() const;
  bool link_due(uint64_t now);
  void teletype(char c);
  void int16(pc::Regs& r);
  void int33(pc::Regs& r);
  uint8_t mpu_status_read(bool again);
  [[noreturn]] void halt(Halt h);

  Clock& clock_;
  Terminal& terminal_;
  MidiLink* link_;
  Config config_;
  bool card_present_;
  const uint64_t end_us_;  // the clock's, asked once: a turn is too short for a call it need not make
  IoPorts ports_;
  Pic pic_;
  Mpu401Card own_card_;
  Mpu401Card* card_;
  MouseDriver mouse_;
  Keyboard keyboard_;
  VideoMemory video_;
  std::function<void(pc::Regs&)> services_[256];  // the software interrupts, by number
  pc::Handler vectors_[256] = {};
  bool if_flag_ = true;
  bool in_tick_ = false;
  bool in_interrupt_ = false;
  int idle_polls_ = 0;
  bool busy_status_read_ = false;   // the last machine call read the card busy, and nothing since
  bool status_read_again_ = false;  // so did the one before this port read
  uint64_t last_present_us_ = 0;
  uint64_t last_input_poll_us_ = 0;
  bool polled_once_ = false;
  uint64_t last_link_read_us_ = 0;
  bool link_woke_ = true;
  // The link's scheduled events without its descriptor: a pause does not wake for each
  // byte a device brings, which waits in the device until the next turn reads it.
  struct LinkEvents : InputSource {
    InputSource* link = nullptr;
    uint64_t next_event_us() const override { return link->next_event_us(); }
  };
  LinkEvents link_events_;
  std::vector<InputSource*> pause_sources_;  // the terminal and the link's events
  std::vector<InputSource*> sources_;        // the terminal and the link: what an idle wait wakes for
  std::vector<InputSource*> link_sources_;   // the link alone
  std::vector<InputEvent> input_scratch_;
  std::vector<uint8_t> midi_scratch_;
  std::string stdout_log_, stderr_log_, stderr_pending_;
  int teletype_col_ = 0, teletype_row_ = 0;
  Machine* previous_ = nullptr;
};

// The files the DOS services use: the current machine's, else those given here (for the
// services called with no machine, as tests and tools do); null: none.
Files* files();
void use_files(Files* files);

// Closes every file the program left open; a file being written is thrown away, so a
// save that a stop cut short leaves no half-written file and the old one whole.
void discard_open_files();
// The same for the files open on one port, before it goes (null: every port).
void discard_files_of(Files* files);

// The machine the pc:: functions talk to: the one most recently made and not yet gone.
extern Machine* g_current;
inline Machine& current() { return *g_current; }
inline bool has_current() { return g_current != nullptr; }

}  // namespace machine
