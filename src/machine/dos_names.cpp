#include "machine/dos_names.h"

#include "machine/cp437.h"

namespace dos {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

void split(std::string_view name, std::string_view& base, std::string_view& ext) {
  const size_t dot = is_dot_entry(name) ? std::string_view::npos : name.rfind('.');
  if (dot == std::string_view::npos) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

// One part, as DOS's blank-padded fields match: '?' past the end meets a blank.
bool part_matches(std::string_view pattern, std::string_view part) {
  size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (i < part.size()) ++i;
      continue;
    }
    if (i >= part.size() || fold(part[i]) != fold(p)) return false;
    ++i;
  }
  return i == part.size();
}

int rank(std::string_view name) {
  if (name == ".") return 0;
  if (name == "..") return 1;
  return 2;
}

}  // namespace

bool name_matches(std::string_view pattern, std::string_view name) {
  std::string_view pbase, pext, base, ext;
  split(pattern, pbase, pext);
  split(name, base, ext);
  return part_matches(pbase, base) && part_matches(pext, ext);
}

bool name_before(std::string_view a, std::string_view b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char fa = fold(a[i]), fb = fold(b[i]);
    if (fa != fb) return static_cast<unsigned char>(fa) < static_cast<unsigned char>(fb);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string to_host_name(std::string_view dos_name) {
  std::string out;
  for (char ch : dos_name) {
    const auto code = static_cast<uint8_t>(ch);
    if (code < 0x80) {
      out += ch;
      continue;
    }
    const char32_t c = cp437::to_unicode(code);
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

namespace {

// The character at `i` and its length in bytes; 0 for bytes that are no UTF-8.
char32_t decode_utf8(std::string_view s, size_t i, size_t& length) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  int more;
  char32_t c;
  if (b0 >= 0xC2 && b0 <= 0xDF) more = 1, c = b0 & 0x1F;
  else if (b0 >= 0xE0 && b0 <= 0xEF) more = 2, c = b0 & 0x0F;
  else if (b0 >= 0xF0 && b0 <= 0xF4) more = 3, c = b0 & 0x07;
  else return 0;
  if (i + more >= s.size()) return 0;
  for (int k = 1; k <= more; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are no characters.
  static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  length = static_cast<size_t>(more) + 1;
  return c;
}

}  // namespace

std::string to_dos_name(std::string_view host_name) {
  std::string out;
  for (size_t i = 0; i < host_name.size();) {
    size_t length;
    const char32_t c = decode_utf8(host_name, i, length);
    i += length;
    int code = '?';
    if (c >= 0x20 && c < 0x7F) code = static_cast<int>(c);
    else if (c >= 0x80) {
      const int found = cp437::from_unicode(c);
      if (found >= 0x80) code = found;  // the glyphs of 01h-1Fh would be control codes here
    }
    out += static_cast<char>(code);
  }
  return out;
}

bool is_hidden(std::string_view name) { return !name.empty() && name[0] == '.' && !is_dot_entry(name); }

}  // namespace dos
