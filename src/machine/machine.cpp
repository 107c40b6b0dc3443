#include "machine/machine.h"

#include <algorithm>
#include <cstring>

namespace machine {

namespace {

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicData = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

void default_irq_handler() { pc::outp(kPicCommand, kEndOfInterrupt); }
}  // namespace

Machine* g_current = nullptr;

int Pic::pending_line(uint8_t requests) const {
  const uint8_t deliverable = requests & static_cast<uint8_t>(~mask);
  for (int line = 0; line < 8; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    if (in_service & bit) return -1;  // a line of higher or equal priority is being served
    if (deliverable & bit) return line;
  }
  return -1;
}

void Pic::end_of_interrupt() {
  for (int line = 0; line < 8; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    if (in_service & bit) {
      in_service &= static_cast<uint8_t>(~bit);
      return;
    }
  }
}

Machine::Machine(host::Clock& clock, host::Terminal& terminal, host::MidiLink* link, Config config)
    : clock_(clock),
      terminal_(terminal),
      link_(link),
      config_(config),
      card_present_(link != nullptr),
      virtual_clock_(clock.is_virtual()) {
  for (size_t i = 0; i < pc::kVideoBytes; i += 2) {
    video_[i] = ' ';
    video_[i + 1] = 0x07;  // blanks, grey on black, as the BIOS leaves the screen
  }
  for (int line = 0; line < 8; ++line) vectors_[8 + line] = default_irq_handler;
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
    std::string lines;
    for (int row = 0; row < pc::kScreenRows; ++row) {
      std::string line;
      for (int col = 0; col < pc::kScreenCols; ++col) {
        const char c = static_cast<char>(video_[(row * pc::kScreenCols + col) * 2]);
        line += (c == 0) ? ' ' : c;
      }
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) lines += line + "\n";
    }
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
  if (now > clock_.end_us()) {
    in_tick_ = false;
    halt({1, Halt::Reason::TimeLimit});
  }
  if (link_ && link_due(now)) {
    midi_scratch_.clear();
    link_->receive(now, midi_scratch_);
    for (uint8_t b : midi_scratch_) {
      if (!mpu_.uart) continue;  // an intelligent-mode card is not passing MIDI through
      if (mpu_.data_in.size() >= Mpu401::kFifoLimit) {
        ++mpu_.overruns;
        continue;
      }
      mpu_.data_in.push_back(b);
    }
    if (std::string lost = link_->take_failure(); !lost.empty()) terminal_.set_notice(lost);
  }
  if (now - last_input_poll_us_ >= kInputPollUs || now < last_input_poll_us_ || !polled_once_) {
    polled_once_ = true;
    last_input_poll_us_ = now;
    take_input();
  }
  deliver_interrupts();
  if (terminal_.taken() && now - last_present_us_ >= kPresentUs) present(false);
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
    if (e.kind == host::InputEvent::Kind::Key) pending_keys_.push_back(e);
    else if (e.kind == host::InputEvent::Kind::Mouse && mouse_.installed) mouse_.pending.push_back(e);
  }
  // The BIOS buffer holds 15 keys; the rest wait on the host side, as in a terminal's queue.
  while (!pending_keys_.empty() && bios_.keys.size() < Bios::kKeyBufferKeys) {
    const auto& k = pending_keys_.front();
    bios_.keys.push_back(static_cast<uint16_t>(k.scan << 8 | k.ascii));
    pending_keys_.pop_front();
  }
}

void Machine::deliver_interrupts() {
  // Each handler reads one byte, so a full FIFO takes as many deliveries as it has bytes.
  for (size_t guard = 0; guard < Mpu401::kFifoLimit + 8; ++guard) {
    if (!if_flag_ || in_interrupt_) return;
    uint8_t requests = pic_.latched;
    if (card_present_ && mpu_.irq_asserted()) requests |= static_cast<uint8_t>(1u << (config_.mpu_irq & 7));
    if (requests == 0) return;
    const int line = pic_.pending_line(requests);
    if (line < 0) return;
    pic_.latched &= static_cast<uint8_t>(~(1u << line));
    pic_.in_service |= static_cast<uint8_t>(1u << line);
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
  host::CursorView cursor{bios_.cursor_col, bios_.cursor_row, !bios_.cursor_hidden()};
  host::PointerView pointer{mouse_.x / 8, mouse_.y / 8, mouse_.installed && mouse_.hide_count == 0};
  terminal_.present(video_, cursor, pointer);
}

// The next time a turn of the machine does more than move the clock on: the next input
// poll, the next frame and the time limit. A link's next byte is the link's own event.
uint64_t Machine::next_turn_us() const {
  uint64_t t = polled_once_ ? last_input_poll_us_ + kInputPollUs : 0;
  if (terminal_.taken()) t = std::min(t, last_present_us_ + kPresentUs);
  if (const uint64_t end = clock_.end_us(); end != host::kNever) t = std::min(t, end + 1);
  return t;
}

void Machine::idle_wait(uint64_t deadline_us) {
  present(true);
  if (virtual_clock_ && deadline_us == host::kNever) {
    bool anything = false;
    for (auto* s : sources_) anything |= s->next_event_us() != host::kNever;
    if (!anything) halt({0, Halt::Reason::InputExhausted});
  }
  clock_.wait(deadline_us, sources_);
  link_woke_ = true;
  // A virtual clock does not move while a scripted event is due: take it now, or the
  // wait would come straight back.
  if (virtual_clock_) take_input();
}

uint8_t Machine::inp(uint16_t port) {
  const bool again = busy_status_read_;
  note_activity();
  clock_.spend_us(1);
  tick();
  if (port == kPicData) return pic_.mask;
  if (port == kPicCommand) {
    uint8_t requests = pic_.latched;
    if (card_present_ && mpu_.irq_asserted()) requests |= static_cast<uint8_t>(1u << (config_.mpu_irq & 7));
    return requests;
  }
  if (card_present_ && port == config_.mpu_base) return mpu_read_data();
  if (card_present_ && port == config_.mpu_base + 1) return mpu_status_read(again);
  return 0xFF;
}

void Machine::outp(uint16_t port, uint8_t value) {
  note_activity();
  clock_.spend_us(1);
  if (port == kPicData) pic_.mask = value;
  else if (port == kPicCommand && value == kEndOfInterrupt) pic_.end_of_interrupt();
  else if (card_present_ && port == config_.mpu_base) mpu_write_data(value);
  else if (card_present_ && port == config_.mpu_base + 1) mpu_write_command(value);
  tick();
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
    if (virtual_clock_) take_input();
    tick();
  }
}

// ---- Software interrupts (10h and 16h in bios.cpp, 33h in mouse_driver.cpp)

void Machine::int86(uint8_t number, pc::Regs& r) {
  switch (number) {
    case 0x10: need_screen(); int10(r); break;
    case 0x11:
      need_screen();
      r.ax = static_cast<uint16_t>((config_.mono || !terminal_.has_colours() ? 3 : 2) << 4 | 0x0001);
      break;
    case 0x16: need_screen(); int16(r); break;
    case 0x33: need_screen(); int33(r); break;
    default: break;
  }
}

void Machine::set_cursor_position(int col, int row) {
  bios_.cursor_col = std::clamp(col, 0, pc::kScreenCols - 1);
  bios_.cursor_row = std::clamp(row, 0, pc::kScreenRows - 1);
}

}  // namespace machine
