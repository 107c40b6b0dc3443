#include "machine/dos_names.h"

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

bool is_hidden(std::string_view name) { return !name.empty() && name[0] == '.' && !is_dot_entry(name); }

}  // namespace dos
