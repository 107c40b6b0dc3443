#include "machine/machine.h"

#include <algorithm>
#include <cstring>

namespace machine {

std::atomic<int> Machine::stop_signal_{0};

namespace {
Machine* g_current = nullptr;

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicData = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint64_t kInputPollUs = 1000;   // the terminal is asked at most once a millisecond
constexpr uint64_t kPresentUs = 16000;    // and drawn at most about 60 times a second
constexpr int kIdlePollsBeforeSleep = 64; // key polls with nothing else happening
constexpr uint64_t kIdleSleepUs = 100000;

void default_irq_handler() { pc::outp(kPicCommand, kEndOfInterrupt); }
}  // namespace

Machine& current() { return *g_current; }
bool has_current() { return g_current != nullptr; }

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

void MouseDriver::clamp() {
  x = std::clamp(x, x_min, std::max(x_min, x_max));
  y = std::clamp(y, y_min, std::max(y_min, y_max));
}

Machine::Machine(host::Clock& clock, host::Terminal& terminal, host::MidiLink* link, Config config)
    : clock_(clock), terminal_(terminal), link_(link), config_(config), card_present_(link != nullptr) {
  for (size_t i = 0; i < pc::kVideoBytes; i += 2) {
    video_[i] = ' ';
    video_[i + 1] = 0x07;  // blanks, grey on black, as the BIOS leaves the screen
  }
  for (int line = 0; line < 8; ++line) vectors_[8 + line] = default_irq_handler;
  mouse_.installed = config.mouse_driver;
  previous_ = g_current;
  g_current = this;
}

Machine::~Machine() {
  if (g_current == this) g_current = previous_;
}

void Machine::request_stop(int signal_number) { stop_signal_.store(signal_number); }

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
      if (!clock_.is_virtual()) fwrite(lines.data(), 1, lines.size(), stdout);
    }
  }
  if (!stderr_pending_.empty()) {
    if (!clock_.is_virtual()) fwrite(stderr_pending_.data(), 1, stderr_pending_.size(), stderr);
    stderr_pending_.clear();
  }
  if (!clock_.is_virtual()) fflush(stdout);
  return result;
}

void Machine::halt(Halt h) { throw h; }

void Machine::need_screen() {
  if (terminal_.taken()) return;
  std::string why;
  if (!terminal_.take(why)) {
    const std::string msg = "syxbox: " + why + "\n";
    stderr_log_ += msg;
    if (!clock_.is_virtual()) fwrite(msg.data(), 1, msg.size(), stderr);
    halt({2, Halt::Reason::NoTerminal});
  }
  present(true);
}

// ---- Time and devices

void Machine::tick() {
  if (in_tick_) return;
  in_tick_ = true;
  if (const int sig = stop_signal_.exchange(0); sig != 0) {
    in_tick_ = false;
    halt({128 + sig, Halt::Reason::Signal});
  }
  const uint64_t now = clock_.now_us();
  if (clock_.is_virtual() && now > config_.virtual_time_limit_us) {
    in_tick_ = false;
    halt({1, Halt::Reason::TimeLimit});
  }
  if (link_) {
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

void Machine::idle_wait(uint64_t deadline_us) {
  present(true);
  std::vector<host::InputSource*> sources{&terminal_};
  if (link_) sources.push_back(link_);
  if (clock_.is_virtual() && deadline_us == host::kNever) {
    bool anything = false;
    for (auto* s : sources) anything |= s->next_event_us() != host::kNever;
    if (!anything) halt({0, Halt::Reason::InputExhausted});
  }
  clock_.wait(deadline_us, sources);
  // A virtual clock does not move while a scripted event is due: take it now, or the
  // wait would come straight back.
  if (clock_.is_virtual()) take_input();
}

// ---- Ports

uint8_t Machine::mpu_status() {
  if (mpu_.never_ready) return 0xFF;
  uint8_t s = 0x3F;
  if (mpu_.data_in.empty()) s |= Mpu401::kStatusNoData;
  if (clock_.now_us() < mpu_.tx_busy_until) s |= Mpu401::kStatusNotReady;
  return s;
}

uint8_t Machine::mpu_read_data() {
  if (!mpu_.data_in.empty()) {
    mpu_.last_read = mpu_.data_in.front();
    mpu_.data_in.pop_front();
  }
  return mpu_.last_read;
}

void Machine::mpu_write_data(uint8_t value) {
  if (!mpu_.uart) return;
  const uint64_t start = std::max(clock_.now_us(), mpu_.tx_busy_until);
  mpu_.tx_busy_until = start + Mpu401::kByteWireUs;
  if (link_) link_->send(value, start);
}

void Machine::mpu_write_command(uint8_t value) {
  if (mpu_.ignore_commands) return;
  if (value == 0xFF) {  // reset: answered in either mode
    mpu_.uart = false;
    mpu_.data_in.push_back(0xFE);
    return;
  }
  if (mpu_.uart) return;  // in UART mode only reset is answered
  mpu_.data_in.push_back(0xFE);
  if (value == 0x3F) mpu_.uart = true;
  if (value == 0xAC && !mpu_.no_version_byte) mpu_.data_in.push_back(Mpu401::kVersion);
}

uint8_t Machine::inp(uint16_t port) {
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
  if (card_present_ && port == config_.mpu_base + 1) return mpu_status();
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
  std::vector<host::InputSource*> sources{&terminal_};
  if (link_) sources.push_back(link_);
  while (clock_.now_us() < deadline) {
    clock_.wait(deadline, sources);
    if (clock_.is_virtual()) take_input();
    tick();
  }
}

// ---- Software interrupts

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
  if (clock_.is_virtual()) take_input();
  if (ah == 0x00 || ah == 0x10) {  // wait for a key and take it
    note_activity();
    while (bios_.keys.empty()) {
      idle_wait(clock_.is_virtual() ? host::kNever : clock_.now_us() + kIdleSleepUs);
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
    if (++idle_polls_ >= kIdlePollsBeforeSleep && mouse_.pending.empty() && pending_keys_.empty()) {
      idle_polls_ = 0;
      idle_wait(clock_.is_virtual() ? host::kNever : clock_.now_us() + kIdleSleepUs);
      tick();
    }
  }
}

void Machine::mouse_apply_one() {
  if (mouse_.pending.empty()) return;
  const host::InputEvent e = mouse_.pending.front();
  mouse_.pending.pop_front();
  const bool left_released = (mouse_.buttons & 1) && !(e.buttons & 1);
  mouse_.x = e.x;
  mouse_.y = e.y;
  mouse_.clamp();
  mouse_.buttons = e.buttons;
  if (left_released) {
    ++mouse_.release_count;
    mouse_.last_release_x = mouse_.x;
    mouse_.last_release_y = mouse_.y;
  }
}

void Machine::int33(pc::Regs& r) {
  if (!mouse_.installed) return;  // the vector points at an IRET
  tick();
  if (clock_.is_virtual()) take_input();
  switch (r.ax) {
    case 0:
      mouse_.hide_count = -1;
      mouse_.x = 320;
      mouse_.y = 100;
      mouse_.x_min = 0, mouse_.x_max = 639, mouse_.y_min = 0, mouse_.y_max = 199;
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 1:
      if (mouse_.hide_count < 0) ++mouse_.hide_count;
      break;
    case 2: --mouse_.hide_count; break;
    case 3:
      mouse_apply_one();
      r.bx = static_cast<uint16_t>(mouse_.buttons);
      r.cx = static_cast<uint16_t>(mouse_.x);
      r.dx = static_cast<uint16_t>(mouse_.y);
      break;
    case 4:
      mouse_.x = static_cast<int16_t>(r.cx);
      mouse_.y = static_cast<int16_t>(r.dx);
      mouse_.clamp();
      break;
    case 6:
      r.ax = static_cast<uint16_t>(mouse_.buttons);
      r.bx = static_cast<uint16_t>(mouse_.release_count);
      r.cx = static_cast<uint16_t>(mouse_.last_release_x);
      r.dx = static_cast<uint16_t>(mouse_.last_release_y);
      mouse_.release_count = 0;
      break;
    case 7:
      mouse_.x_min = std::min<int16_t>(r.cx, r.dx);
      mouse_.x_max = std::max<int16_t>(r.cx, r.dx);
      mouse_.clamp();
      break;
    case 8:
      mouse_.y_min = std::min<int16_t>(r.cx, r.dx);
      mouse_.y_max = std::max<int16_t>(r.cx, r.dx);
      mouse_.clamp();
      break;
    default: break;
  }
}

void Machine::set_cursor_position(int col, int row) {
  bios_.cursor_col = std::clamp(col, 0, pc::kScreenCols - 1);
  bios_.cursor_row = std::clamp(row, 0, pc::kScreenRows - 1);
}

// ---- Standard streams and the end of the program

void Machine::teletype(char c) {
  if (c == '\n') {
    ++teletype_row_;
  } else if (c == '\r') {
    teletype_col_ = 0;
  } else {
    video_[(teletype_row_ * pc::kScreenCols + teletype_col_) * 2] = static_cast<uint8_t>(c);
    if (++teletype_col_ >= pc::kScreenCols) {
      teletype_col_ = 0;
      ++teletype_row_;
    }
  }
  if (teletype_row_ >= pc::kScreenRows) {
    std::memmove(video_, video_ + pc::kScreenCols * 2, pc::kVideoBytes - pc::kScreenCols * 2);
    for (int col = 0; col < pc::kScreenCols; ++col) video_[pc::kVideoBytes - pc::kScreenCols * 2 + col * 2] = ' ';
    teletype_row_ = pc::kScreenRows - 1;
  }
}

void Machine::write_stdout(const char* text, size_t n) {
  stdout_log_.append(text, n);
  if (terminal_.taken()) {
    // With the screen taken, DOS output goes onto it at the BIOS cursor.
    teletype_col_ = bios_.cursor_col;
    teletype_row_ = bios_.cursor_row;
    for (size_t i = 0; i < n; ++i) teletype(text[i]);
    set_cursor_position(teletype_col_, teletype_row_);
  } else if (!clock_.is_virtual()) {
    fwrite(text, 1, n, stdout);
    fflush(stdout);
  }
}

void Machine::write_stderr(const char* text, size_t n) {
  stderr_log_.append(text, n);
  // Held while the screen is taken, so that the user reads it once the terminal is back.
  if (terminal_.taken()) stderr_pending_.append(text, n);
  else if (!clock_.is_virtual()) fwrite(text, 1, n, stderr);
}

int Machine::read_stdin_char() {
  // Standard input is the terminal: one key, Enter as a line end.
  pc::Regs r;
  r.ax = 0;
  int16(r);
  const int c = r.ax & 0xFF;
  return c == '\r' ? '\n' : c;
}

void Machine::exit_program(int status) { halt({status, Halt::Reason::Exit}); }

void Machine::terminate_program(int status) { halt({status, Halt::Reason::Terminate}); }

}  // namespace machine
