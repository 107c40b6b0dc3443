// The test rig: a fresh program on a fresh machine with a virtual clock, scripted keys
// and mouse events, and a MIDI wire that records what the card sends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/posix_files.h"
#include "machine/machine.h"
#include "machine/ports.h"

namespace rig {

class VirtualClock : public machine::Clock {
 public:
  uint64_t now_us() override { return now_; }
  void spend_us(uint64_t us) override { now_ += us; }
  void wait(uint64_t deadline_us, const std::vector<machine::InputSource*>& sources) override;
  // Jumps to the next scheduled event; with none, nothing could ever come.
  bool wait_for_input(const std::vector<machine::InputSource*>& sources) override;
  uint64_t end_us() const override { return end; }
  void set(uint64_t t_us) { now_ = t_us; }
  uint64_t end = 4ull * 3600 * 1000000;  // a test that runs longer halts

 private:
  uint64_t now_ = 0;
};

// A stop asked for from outside, as a signal would: taken at the machine's next turn.
class Stops : public machine::StopRequests {
 public:
  int take_stop() override { return std::exchange(signal, 0); }
  int signal = 0;
};

// Keys and mouse events, each due at a time or once a condition holds (checked at every
// machine turn). Events are delivered in the order they were scripted.
class ScriptedTerminal : public machine::Terminal {
 public:
  bool take(std::string& why_not) override;
  void give_back() override { taken_ = false; }
  bool taken() const override { return taken_; }
  bool has_colours() const override { return colours; }
  void present(const uint8_t* cells, const machine::CursorView& cursor, const machine::PointerView& pointer) override;
  void poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) override;
  uint64_t next_event_us() const override;
  void set_notice(const std::string& text) override { notice = text; }

  // Scripting. `at_us` 0 means as soon as the program looks.
  void key(uint8_t ascii, uint64_t at_us = 0);
  void ext_key(uint8_t scan, uint64_t at_us = 0);  // an extended key: 0, then the scan code
  void text(const std::string& s, uint64_t at_us = 0);
  void mouse(int x, int y, uint8_t buttons, uint64_t at_us = 0);
  void key_when(std::function<bool()> condition, uint8_t ascii, uint8_t scan = 0);
  void mouse_when(std::function<bool()> condition, int x, int y, uint8_t buttons);
  bool script_done() const { return next_ >= script_.size(); }

  bool colours = true;
  bool can_take = true;
  std::string notice;
  int presents = 0;
  machine::CursorView last_cursor;
  machine::PointerView last_pointer;

 private:
  struct Step {
    machine::InputEvent event;
    uint64_t at_us = 0;
    std::function<bool()> condition;
  };
  bool due(const Step& s, uint64_t now_us) const;
  std::vector<Step> script_;
  size_t next_ = 0;
  bool taken_ = false;
  uint64_t now_seen_ = 0;
};

// The MIDI wire. Records every byte the card sends with its start time; a responder (e.g.
// the simulated synthesizer) may answer, and tests may queue bytes to arrive at times.
class WireLink : public machine::MidiLink {
 public:
  struct Byte {
    uint8_t value;
    uint64_t t_us;
  };
  bool open(std::string& error) override;
  void send(uint8_t byte, uint64_t start_us) override;
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override;
  uint64_t next_event_us() const override;

  // Bytes that arrive from the synthesizer side: each one fully arrived at its time.
  void arrive(uint64_t t_us, const std::vector<uint8_t>& bytes, uint64_t spacing_us = 320);
  // Called for every byte the card sends: (byte, time it has crossed the wire).
  std::function<void(uint8_t, uint64_t)> responder;

  std::vector<Byte> sent;
  std::vector<uint8_t> sent_bytes() const;
  bool fail_open = false;

 private:
  std::vector<Byte> incoming_;  // kept sorted by time
  size_t next_in_ = 0;
};

// A condition on the screen for key_when, judged again only once a new frame has been
// presented: the cells are read once a frame instead of at every turn of the machine,
// which in a long transfer costs more than the transfer.
inline std::function<bool()> on_new_frame(const ScriptedTerminal& term, std::function<bool()> condition) {
  return [&term, condition = std::move(condition), seen = -1, last = false]() mutable {
    if (term.presents != seen) {
      seen = term.presents;
      last = condition();
    }
    return last;
  };
}

struct Options {
  bool card = true;
  bool mouse = true;
  bool mono = false;
  bool colours = true;
  int card_irq = 2;
  machine::MidiLink* link = nullptr;           // default: the rig's WireLink
  machine::Files* files = nullptr;             // default: the host's own, in the current directory
  machine::Library* library = nullptr;         // default: none (see library_double.h)
  machine::Mpu401Card* card_device = nullptr;  // default: the machine's own (see faulty_card.h)
  // A program still running after this much virtual time halts (TimeLimit): a test whose
  // script never lets the program finish fails fast instead of hanging.
  uint64_t virtual_time_limit_us = 20ull * 60 * 1000000;
};

class Rig {
 public:
  explicit Rig(Options options = {});
  ~Rig();

  // Runs `program` inside the machine, on a fresh program state made at construction.
  machine::Halt run(const std::function<void()>& program);

  VirtualClock clock;
  ScriptedTerminal term;
  WireLink wire;
  host::PosixFiles files;
  Stops stops;
  std::unique_ptr<machine::Machine> pc;

  // The screen, 0-based cells.
  char ch(int col, int row) const;
  uint8_t attr(int col, int row) const;
  std::string row_text(int row) const;  // 80 characters
  std::string text(int col, int row, int n) const;
  std::string screen_text() const;  // 25 rows joined by '\n'
  bool screen_contains(const std::string& s) const;
  uint64_t now_us() { return clock.now_us(); }
};

}  // namespace rig
