#include "host/input_decoder.h"

#include <algorithm>
#include <cstring>

#include "host/cp437.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B;

// PC scan codes of the extended keys.
constexpr uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
constexpr uint8_t kScanPgUp = 73, kScanPgDn = 81, kScanHome = 71, kScanEnd = 79;
constexpr uint8_t kScanInsert = 82, kScanDelete = 83, kScanF1 = 59, kScanBackTab = 15;

void key(std::vector<machine::InputEvent>& out, uint8_t ascii, uint8_t scan = 0) {
  machine::InputEvent e;
  e.kind = machine::InputEvent::Kind::Key;
  e.ascii = ascii;
  e.scan = scan;
  out.push_back(e);
}

void ext(std::vector<machine::InputEvent>& out, uint8_t scan) { key(out, 0, scan); }

// A byte below 80h as the PC keyboard gives it.
void plain_key(std::vector<machine::InputEvent>& out, uint8_t b) {
  switch (b) {
    case 0x00: key(out, 0, 3); break;  // Ctrl-@, an extended key on the PC too
    case 0x08:
    case 0x7F: key(out, 8, 14); break;
    case 0x09: key(out, 9, 15); break;
    case 0x0D: key(out, 13, 28); break;
    case kEsc: key(out, 27, 1); break;
    default: key(out, b); break;
  }
}

bool is_param(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Cursor and function keys by the final byte shared by CSI and SS3 forms.
bool letter_key(uint8_t final_byte, std::vector<machine::InputEvent>& out) {
  switch (final_byte) {
    case 'A': ext(out, kScanUp); return true;
    case 'B': ext(out, kScanDown); return true;
    case 'C': ext(out, kScanRight); return true;
    case 'D': ext(out, kScanLeft); return true;
    case 'H': ext(out, kScanHome); return true;
    case 'F': ext(out, kScanEnd); return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': ext(out, static_cast<uint8_t>(kScanF1 + final_byte - 'P')); return true;
    default: return false;
  }
}

// CSI n ~ keys (VT220 and xterm numbering).
void tilde_key(int n, std::vector<machine::InputEvent>& out) {
  switch (n) {
    case 1:
    case 7: ext(out, kScanHome); break;
    case 2: ext(out, kScanInsert); break;
    case 3: ext(out, kScanDelete); break;
    case 4:
    case 8: ext(out, kScanEnd); break;
    case 5: ext(out, kScanPgUp); break;
    case 6: ext(out, kScanPgDn); break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: ext(out, static_cast<uint8_t>(kScanF1 + n - 11)); break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: ext(out, static_cast<uint8_t>(kScanF1 + 5 + n - 17)); break;
    default: break;  // F11 and up: the PC's keyboard service of the time has none
  }
}

}  // namespace

void InputDecoder::feed(const uint8_t* bytes, size_t n, uint64_t now_us, std::vector<machine::InputEvent>& out) {
  flush_timeout(now_us, out);
  for (size_t k = 0; k < n; ++k) {
    held_bytes_[held_++] = bytes[k];
    while (held_ > 0) {
      size_t used = 0;
      if (decode_one(out, used) == Step::NeedMore) {
        if (held_ == kMaxSequence) held_ = 0;  // no sequence is that long: garbage
        break;
      }
      std::memmove(held_bytes_, held_bytes_ + used, held_ - used);
      held_ -= used;
    }
  }
  if (n > 0) last_byte_us_ = now_us;
}

void InputDecoder::flush_timeout(uint64_t now_us, std::vector<machine::InputEvent>& out) {
  if (held_ == 0 || now_us < deadline_us()) return;
  if (held_ == 1 && held_bytes_[0] == kEsc) plain_key(out, kEsc);
  held_ = 0;  // anything longer is a sequence cut off: dropped whole
}

InputDecoder::Step InputDecoder::decode_one(std::vector<machine::InputEvent>& out, size_t& used) {
  const uint8_t* h = held_bytes_;
  if (h[0] >= 0x80) return decode_utf8(out, used) ? Step::Used : Step::NeedMore;
  if (h[0] != kEsc) {
    machine::InputEvent e;
    e.kind = h[0] == interrupt_ && interrupt_ != 0 ? machine::InputEvent::Kind::Interrupt
             : h[0] == suspend_ && suspend_ != 0   ? machine::InputEvent::Kind::Suspend
                                                   : machine::InputEvent::Kind::Key;
    if (e.kind == machine::InputEvent::Kind::Key) plain_key(out, h[0]);
    else out.push_back(e);
    used = 1;
    return Step::Used;
  }
  if (held_ < 2) return Step::NeedMore;
  if (h[1] == '[') return decode_csi(out, used) ? Step::Used : Step::NeedMore;
  if (h[1] == 'O') {
    size_t i = 2;
    while (i < held_ && h[i] >= '0' && h[i] <= '9') ++i;  // modifiers of some terminals
    if (i == held_) return Step::NeedMore;
    if (is_final(h[i])) {
      ss3_final(h[i], out);
      used = i + 1;
    } else {
      used = i;  // broken: the byte that broke it is read again on its own
    }
    return Step::Used;
  }
  // ESC and then anything else: the Esc key, and that byte read on its own.
  plain_key(out, kEsc);
  used = 1;
  return Step::Used;
}

// Returns false when the sequence is not complete yet.
bool InputDecoder::decode_csi(std::vector<machine::InputEvent>& out, size_t& used) {
  const uint8_t* h = held_bytes_;
  if (held_ < 3) return false;
  if (h[2] == 'M') {  // X10 mouse: three bytes, each value + 32
    if (held_ < 6) return false;
    mouse(h[3] - 32, h[4] - 32, h[5] - 32, false, out);
    used = 6;
    return true;
  }
  if (h[2] == '[') {  // Linux console F1-F5: ESC [ [ A-E
    if (held_ < 4) return false;
    if (h[3] >= 'A' && h[3] <= 'E') ext(out, static_cast<uint8_t>(kScanF1 + h[3] - 'A'));
    used = is_final(h[3]) ? 4 : 3;
    return true;
  }
  size_t i = 2;
  while (i < held_ && is_param(h[i])) ++i;
  if (i == held_) return false;
  if (is_final(h[i])) {
    csi_final(h + 2, i - 2, h[i], out);
    used = i + 1;
  } else {
    used = i;
  }
  return true;
}

bool InputDecoder::decode_utf8(std::vector<machine::InputEvent>& out, size_t& used) {
  const uint8_t* h = held_bytes_;
  const uint8_t b = h[0];
  size_t len = 0;
  char32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07;
  if (len == 0) {
    used = 1;
    return true;
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= held_) return false;
    if ((h[i] & 0xC0) != 0x80) {
      used = i;
      return true;
    }
    cp = cp << 6 | (h[i] & 0x3F);
  }
  used = len;
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return true;
  // Only the upper half: the glyphs below 20h would arrive as control keys.
  if (const int code = unicode_to_cp437(cp); code >= 0x80) key(out, static_cast<uint8_t>(code));
  return true;
}

void InputDecoder::csi_final(const uint8_t* params, size_t n, uint8_t final_byte,
                             std::vector<machine::InputEvent>& out) {
  uint8_t marker = 0;
  if (n > 0 && params[0] >= '<' && params[0] <= '?') marker = params[0], ++params, --n;
  int value[4] = {-1, -1, -1, -1};
  int count = 0;
  bool sub = false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = params[i];
    if (c >= '0' && c <= '9') {
      if (sub || count >= 4) continue;
      value[count] = std::min(9999, std::max(value[count], 0) * 10 + (c - '0'));
    } else if (c == ';') {
      sub = false;
      if (count < 4) ++count;
    } else if (c == ':') {
      sub = true;
    } else {
      return;  // an intermediate byte: nothing we know
    }
  }
  if (marker == '<') {
    if ((final_byte == 'M' || final_byte == 'm') && count >= 2 && value[0] >= 0)
      mouse(value[0], value[1], value[2], final_byte == 'm', out);
    return;
  }
  if (marker != 0) return;
  if (letter_key(final_byte, out)) return;  // modifiers (1;5A) ignored
  if (final_byte == 'Z') ext(out, kScanBackTab);
  else if (final_byte == '~') tilde_key(value[0], out);
}

void InputDecoder::ss3_final(uint8_t final_byte, std::vector<machine::InputEvent>& out) {
  if (letter_key(final_byte, out)) return;
  if (final_byte == 'M') key(out, 13, 28);  // keypad Enter
  else if (final_byte >= 'p' && final_byte <= 'y') key(out, static_cast<uint8_t>('0' + final_byte - 'p'));
  else if (final_byte >= 'j' && final_byte <= 'o') key(out, static_cast<uint8_t>("*+,-./"[final_byte - 'j']));
}

void InputDecoder::mouse(int code, int col, int row, bool sgr_release, std::vector<machine::InputEvent>& out) {
  if (code < 0 || (code & 0xC0) != 0) return;  // wheel, and buttons beyond the third
  const int button = code & 3;
  const uint8_t bit = button == 0 ? 1 : button == 1 ? 4 : button == 2 ? 2 : 0;
  if (bit == 0) buttons_ = 0;  // X10 release (which button is not said), or motion with none held
  else if (sgr_release) buttons_ = static_cast<uint8_t>(buttons_ & ~bit);
  else buttons_ |= bit;  // a press, or motion with that button held
  machine::InputEvent e;
  e.kind = machine::InputEvent::Kind::Mouse;
  e.x = (std::max(col, 1) - 1) * 8;
  e.y = (std::max(row, 1) - 1) * 8;
  e.buttons = buttons_;
  out.push_back(e);
}

}  // namespace host
