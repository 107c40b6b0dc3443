// File names as the disk operations take them: what a typed name may hold, and how a host
// name too long for a list's 12 cells is shown.
#pragma once

#include <cstddef>

namespace syxbox {

constexpr int kShownNameChars = 12;
constexpr int kShownNameBytes = kShownNameChars + 1;
constexpr char kShortenedMark = '~';

// A name for a file of the current directory that its lists will show: not empty, not
// blanks alone, no leading dot ("." and ".." included), no path separator, no control
// character and none of the characters DOS keeps out of names.
bool name_stays_here(const char* name);

// The name as a list shows it: whole when it has 12 characters or fewer, else its first
// 11 and the mark. `shown` holds kShownNameBytes.
void shown_name(const char* name, char* shown);

// The end of `text`, shortened to at most `room` characters with a leading "...".
void text_end(const char* text, size_t room, char* out, size_t out_size);

}  // namespace syxbox
