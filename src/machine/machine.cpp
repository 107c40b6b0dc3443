#include "machine/machine.h"

#include <algorithm>
#include <cstring>

namespace machine {

namespace {

void default_irq_handler() { pc::outp(Pic::kCommandPort, Pic::kEndOfInterrupt); }
}  // namespace

Machine* g_current = nullptr;

Machine::Machine(Clock& clock, Terminal& terminal, MidiLink* link, Config config)
    : clock_(clock),
      terminal_(terminal),
      link_(link),
      config_(config),
      card_present_(link != nullptr),
      end_us_(clock.end_us()),
      card_(config.card ? config.card : &own_card_) {
  for (int line = 0; line < 8; ++line) vectors_[8 + line] = default_irq_handler;
  pic_.map_ports(ports_);
  if (card_present_) {
    ports_.map(
        config_.mpu_base, [this] { return card_->read_data(); },
        [this](uint8_t value) { card_->write_data(value, clock_.now_us(), link_); });
    ports_.map(
        static_cast<uint16_t>(config_.mpu_base + 1), [this] { return mpu_status_read(status_read_again_); },
        [this](uint8_t value) { card_->write_command(value); });
    pic_.connect(config_.mpu_irq, [this] { return card_->irq_asserted(); });
  }
  services_[0x10] = [this](pc::Regs& r) { video_.service(r); };
  services_[0x11] = [this](pc::Regs& r) {
    r.ax = static_cast<uint16_t>((config_.mono || !terminal_.has_colours() ? 3 : 2) << 4 | 0x0001);
  };
  services_[0x16] = [this](pc::Regs& r) { int16(r); };
  services_[0x33] = [this](pc::Regs& r) { int33(r); };
  mouse_.installed = config.mouse_driver;
  sources_.push_back(&terminal_);
  pause_sources_.push_back(&terminal_);
  if (link_) {
    sources_.push_back(link_);
    link_sources_.push_back(link_);
    link_events_.link = link_;
    pause_sources_.push_back(&link_events_);
  }
  previous_ = g_current;
  g_current = this;
}

Machine::~Machine() {
  if (config_.files) discard_files_of(config_.files);
  if (g_current == this) g_current = previous_;
}

Halt Machine::run(const std::function<void()>& entry) {
  Machine* outer = g_current;
  g_current = this;
  Halt result;
  try {
    entry();
  } catch (const Halt& h) {
    result = h;
  }
  discard_open_files();
  g_current = outer;
  if (terminal_.taken()) {
    present(true);
    terminal_.give_back();
  } else if (result.reason != Halt::Reason::NoTerminal) {
    // The full screen was never taken (e.g. a refused switch): what the program wrote on
    // the screen is shown as plain lines, so it stays readable and can be redirected.
    const std::string lines = video_.text_lines();
    if (!lines.empty()) {
      stdout_log_ += lines;
      if (config_.streams) config_.streams->write_out(lines.data(), lines.size());
    }
  }
  if (!stderr_pending_.empty()) {
    if (config_.streams) config_.streams->write_err(stderr_pending_.data(), stderr_pending_.size());
    stderr_pending_.clear();
  }
  if (config_.streams) config_.streams->flush_out();
  return result;
}

void Machine::halt(Halt h) { throw h; }

void Machine::need_screen() {
  if (terminal_.taken()) return;
  std::string why;
  if (!terminal_.take(why)) {
    const std::string msg = "syxbox: " + why + "\n";
    stderr_log_ += msg;
    if (config_.streams) config_.streams->write_err(msg.data(), msg.size());
    halt({2, Halt::Reason::NoTerminal});
  }
  present(true);
}

// ---- Time and devices

void Machine::tick() {
  busy_status_read_ = false;
  if (in_tick_) return;
  in_tick_ = true;
  if (const int sig = config_.stops ? config_.stops->take_stop() : 0; sig != 0) {
    in_tick_ = false;
    halt({128 + sig, Halt::Reason::Signal});
  }
  const uint64_t now = clock_.now_us();
  if (now > end_us_) {
    in_tick_ = false;
    halt({1, Halt::Reason::TimeLimit});
  }
  if (link_ && link_due(now)) {
    midi_scratch_.clear();
    link_->receive(now, midi_scratch_);
    for (uint8_t b : midi_scratch_) card_->receive(b);
    if (std::string lost = link_->take_failure(); !lost.empty()) terminal_.set_notice(lost);
  }
  if (now - last_input_poll_us_ >= kInputPollUs || now < last_input_poll_us_ || !polled_once_) {
    polled_once_ = true;
    last_input_poll_us_ = now;
    take_input();
  }
  deliver_interrupts();
  if (now - last_present_us_ >= kPresentUs && terminal_.taken()) present(false);
  in_tick_ = false;
}

// A link read through a descriptor costs a system call, and a turn comes every few
// microseconds: it is read when a wait has just ended (the descriptor may be why) and
// otherwise once a millisecond, as the terminal is. A link without one is asked each turn.
bool Machine::link_due(uint64_t now) {
  if (link_->wait_fd() >= 0 && !link_woke_ && now >= last_link_read_us_ && now - last_link_read_us_ < kInputPollUs)
    return false;
  link_woke_ = false;
  last_link_read_us_ = now;
  return true;
}

void Machine::take_input() {
  input_scratch_.clear();
  terminal_.poll_input(clock_.now_us(), input_scratch_);
  for (const auto& e : input_scratch_) {
    if (e.kind == InputEvent::Kind::Key) keyboard_.take(e);
    else if (e.kind == InputEvent::Kind::Mouse) mouse_.take(e);
  }
  keyboard_.refill();
}

void Machine::deliver_interrupts() {
  // Each handler reads one byte, so a full FIFO takes as many deliveries as it has bytes.
  for (size_t guard = 0; guard < Mpu401Card::kFifoLimit + 8; ++guard) {
    if (!if_flag_ || in_interrupt_) return;
    const int line = pic_.pending_line();
    if (line < 0) return;
    pic_.accept(line);
    pc::Handler handler = vectors_[8 + line];
    // The CPU clears the flag on entry and IRET sets it again.
    if_flag_ = false;
    in_interrupt_ = true;
    in_tick_ = false;
    if (handler) handler();
    else pic_.end_of_interrupt();
    in_tick_ = true;
    in_interrupt_ = false;
    if_flag_ = true;
  }
}

void Machine::present(bool force) {
  if (!terminal_.taken()) return;
  const uint64_t now = clock_.now_us();
  if (!force && now - last_present_us_ < kPresentUs) return;
  last_present_us_ = now;
  CursorView cursor{video_.cursor_col, video_.cursor_row, !video_.cursor_hidden()};
  PointerView pointer{mouse_.x / 8, mouse_.y / 8, mouse_.pointer_shown()};
  terminal_.present(video_.cells, cursor, pointer);
}

// The next time a turn of the machine does more than move the clock on: the next input
// poll, the next frame and the time limit. A link's next byte is the link's own event.
uint64_t Machine::next_turn_us() const {
  uint64_t t = polled_once_ ? last_input_poll_us_ + kInputPollUs : 0;
  if (terminal_.taken()) t = std::min(t, last_present_us_ + kPresentUs);
  if (end_us_ != kNever) t = std::min(t, end_us_ + 1);
  return t;
}

void Machine::idle_wait() {
  present(true);
  if (!clock_.wait_for_input(sources_)) halt({0, Halt::Reason::InputExhausted});
  link_woke_ = true;
  // What ended the wait is taken now: a virtual clock does not move while a scripted
  // event is due, so the wait would come straight back.
  take_input();
}

uint8_t Machine::inp(uint16_t port) {
  status_read_again_ = busy_status_read_;
  note_activity();
  clock_.spend_us(1);
  tick();
  return ports_.read(port);
}

void Machine::outp(uint16_t port, uint8_t value) {
  note_activity();
  clock_.spend_us(1);
  ports_.write(port, value);
  tick();
}

// A read of the status port that comes straight after one that found the transmitter
// busy is a loop waiting for it: every read until the transmitter is free or the machine
// has something else to do would give the same answer, so the machine waits for that time
// (a virtual clock jumps there) and answers as the read at that time would.
uint8_t Machine::mpu_status_read(bool again) {
  uint8_t s = card_->status(clock_.now_us());
  if (again && link_) {
    while (card_->transmitter_busy(clock_.now_us())) {
      const uint64_t now = clock_.now_us();
      const uint64_t until = std::min(card_->tx_busy_until, next_turn_us());
      if (until <= now) break;
      clock_.wait(until, link_sources_);
      if (clock_.now_us() <= now) break;  // a byte is due at once: the next read takes it
      tick();
      s = card_->status(clock_.now_us());
    }
  }
  busy_status_read_ = card_->transmitter_busy(clock_.now_us());
  return s;
}

void Machine::disable() {
  if_flag_ = false;
  tick();
}

void Machine::enable() {
  if_flag_ = true;
  tick();
}

void Machine::set_vector(uint8_t vector, pc::Handler handler) {
  vectors_[vector] = handler;
  tick();
}

void Machine::yield() {
  note_activity();
  clock_.spend_us(1);
  tick();
}

void Machine::pause_ms(unsigned ms) {
  note_activity();
  tick();
  const uint64_t deadline = clock_.now_us() + uint64_t{ms} * 1000;
  present(ms * 1000 >= kPresentUs);  // the readers' millisecond pauses keep the usual rate
  while (clock_.now_us() < deadline) {
    clock_.wait(deadline, pause_sources_);
    take_input();
    tick();
  }
}

// ---- Software interrupts: each device's service, registered in the constructor (10h in
// video_memory.cpp, 16h and 33h in bios.cpp, the mouse's functions in mouse_driver.cpp)

// Each service is the screen's, the keyboard's or the mouse's: it needs the terminal taken.
void Machine::int86(uint8_t number, pc::Regs& r) {
  const auto& service = services_[number];
  if (!service) return;
  need_screen();
  service(r);
}

void Machine::set_cursor_position(int col, int row) { video_.set_cursor_position(col, row); }

}  // namespace machine
