#include "rig/rig.h"

#include <algorithm>

#include "state/state_reset.h"

namespace rig {

void VirtualClock::wait(uint64_t deadline_us, const std::vector<machine::InputSource*>& sources) {
  uint64_t target = deadline_us;
  for (auto* s : sources) target = std::min(target, s->next_event_us());
  if (target == machine::kNever) return;
  now_ = std::max(now_, target);
}

bool VirtualClock::wait_for_input(const std::vector<machine::InputSource*>& sources) {
  for (auto* s : sources)
    if (s->next_event_us() != machine::kNever) {
      wait(machine::kNever, sources);
      return true;
    }
  return false;
}

bool ScriptedTerminal::take(std::string& why_not) {
  if (!can_take) {
    why_not = "standard input is not a terminal";
    return false;
  }
  taken_ = true;
  return true;
}

void ScriptedTerminal::present(const uint8_t*, const machine::CursorView& cursor, const machine::PointerView& pointer) {
  ++presents;
  last_cursor = cursor;
  last_pointer = pointer;
}

bool ScriptedTerminal::due(const Step& s, uint64_t now_us) const {
  if (s.at_us > now_us) return false;
  return !s.condition || s.condition();
}

void ScriptedTerminal::poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) {
  now_seen_ = now_us;
  while (next_ < script_.size() && due(script_[next_], now_us)) out.push_back(script_[next_++].event);
}

uint64_t ScriptedTerminal::next_event_us() const {
  if (next_ >= script_.size()) return machine::kNever;
  const Step& s = script_[next_];
  if (s.condition && !s.condition()) return machine::kNever;
  return s.at_us;
}

void ScriptedTerminal::key(uint8_t ascii, uint64_t at_us) {
  Step s;
  s.event.kind = machine::InputEvent::Kind::Key;
  s.event.ascii = ascii;
  s.at_us = at_us;
  script_.push_back(s);
}

void ScriptedTerminal::ext_key(uint8_t scan, uint64_t at_us) {
  Step s;
  s.event.kind = machine::InputEvent::Kind::Key;
  s.event.scan = scan;
  s.at_us = at_us;
  script_.push_back(s);
}

void ScriptedTerminal::text(const std::string& str, uint64_t at_us) {
  for (char c : str) key(static_cast<uint8_t>(c), at_us);
}

void ScriptedTerminal::mouse(int x, int y, uint8_t buttons, uint64_t at_us) {
  Step s;
  s.event.kind = machine::InputEvent::Kind::Mouse;
  s.event.x = x;
  s.event.y = y;
  s.event.buttons = buttons;
  s.at_us = at_us;
  script_.push_back(s);
}

void ScriptedTerminal::key_when(std::function<bool()> condition, uint8_t ascii, uint8_t scan) {
  Step s;
  s.event.kind = machine::InputEvent::Kind::Key;
  s.event.ascii = ascii;
  s.event.scan = scan;
  s.condition = std::move(condition);
  script_.push_back(s);
}

void ScriptedTerminal::mouse_when(std::function<bool()> condition, int x, int y, uint8_t buttons) {
  Step s;
  s.event.kind = machine::InputEvent::Kind::Mouse;
  s.event.x = x;
  s.event.y = y;
  s.event.buttons = buttons;
  s.condition = std::move(condition);
  script_.push_back(s);
}

bool WireLink::open(std::string& error) {
  if (fail_open) {
    error = "cannot open";
    return false;
  }
  return true;
}

void WireLink::send(uint8_t byte, uint64_t start_us) {
  sent.push_back({byte, start_us});
  if (responder) responder(byte, start_us + 320);
}

void WireLink::receive(uint64_t now_us, std::vector<uint8_t>& out) {
  while (next_in_ < incoming_.size() && incoming_[next_in_].t_us <= now_us) out.push_back(incoming_[next_in_++].value);
}

uint64_t WireLink::next_event_us() const {
  return next_in_ < incoming_.size() ? incoming_[next_in_].t_us : machine::kNever;
}

void WireLink::arrive(uint64_t t_us, const std::vector<uint8_t>& bytes, uint64_t spacing_us) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const Byte b{bytes[i], t_us + i * spacing_us};
    auto pos = std::upper_bound(incoming_.begin() + static_cast<std::ptrdiff_t>(next_in_), incoming_.end(), b,
                                [](const Byte& a, const Byte& c) { return a.t_us < c.t_us; });
    incoming_.insert(pos, b);
  }
}

std::vector<uint8_t> WireLink::sent_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(sent.size());
  for (const auto& b : sent) out.push_back(b.value);
  return out;
}

Rig::Rig(Options options) {
  syxbox::reset_program_state();
  term.colours = options.colours;
  machine::MidiLink* link = nullptr;
  if (options.card) {
    link = options.link ? options.link : &wire;
    std::string error;
    if (!link->open(error)) link = nullptr;
  }
  machine::Config config;
  config.mpu_irq = options.card_irq;
  config.mouse_driver = options.mouse;
  config.mono = options.mono;
  config.card = options.card_device;
  clock.end = options.virtual_time_limit_us;
  config.files = options.files ? options.files : &files;
  config.stops = &stops;
  config.library = options.library;
  pc = std::make_unique<machine::Machine>(clock, term, link, config);
}

Rig::~Rig() = default;

machine::Halt Rig::run(const std::function<void()>& program) { return pc->run(program); }

char Rig::ch(int col, int row) const { return static_cast<char>(pc->video()[(row * 80 + col) * 2]); }

uint8_t Rig::attr(int col, int row) const { return pc->video()[(row * 80 + col) * 2 + 1]; }

std::string Rig::text(int col, int row, int n) const {
  std::string s;
  for (int i = 0; i < n && col + i < 80; ++i) s += ch(col + i, row);
  return s;
}

std::string Rig::row_text(int row) const { return text(0, row, 80); }

std::string Rig::screen_text() const {
  std::string s;
  for (int row = 0; row < 25; ++row) {
    if (row) s += '\n';
    s += row_text(row);
  }
  return s;
}

bool Rig::screen_contains(const std::string& s) const { return screen_text().find(s) != std::string::npos; }

}  // namespace rig
