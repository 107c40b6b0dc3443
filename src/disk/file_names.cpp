#include "disk/file_names.h"

#include <cstring>

namespace syxbox {

bool name_stays_here(const char* name) {
  if (!name || !*name) return false;
  // A dot-file is never listed, "." and ".." name no file, and blanks alone no name.
  if (name[0] == '.') return false;
  if (name[std::strspn(name, " ")] == '\0') return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) return false;
    if (std::strchr("/\\:*?\"<>|", c)) return false;
  }
  return true;
}

void shown_name(const char* name, char* shown) {
  const size_t n = std::strlen(name);
  if (n <= static_cast<size_t>(kShownNameChars)) {
    std::memcpy(shown, name, n + 1);
    return;
  }
  std::memcpy(shown, name, kShownNameChars - 1);
  shown[kShownNameChars - 1] = kShortenedMark;
  shown[kShownNameChars] = '\0';
}

void text_end(const char* text, size_t room, char* out, size_t out_size) {
  if (out_size == 0) return;
  if (room >= out_size) room = out_size - 1;
  const size_t n = std::strlen(text);
  if (n <= room) {
    std::memcpy(out, text, n + 1);
    return;
  }
  if (room < 3) {
    std::memcpy(out, text + n - room, room);
    out[room] = '\0';
    return;
  }
  std::memcpy(out, "...", 3);
  std::memcpy(out + 3, text + n - (room - 3), room - 3);
  out[room] = '\0';
}

}  // namespace syxbox
