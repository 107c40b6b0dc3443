// Code page 437 for the terminal. The table lives with the machine, whose DOS services
// need it for file names as well.
#pragma once

#include <cstdint>

#include "machine/cp437.h"

namespace host {

inline char32_t cp437_to_unicode(uint8_t code) { return cp437::to_unicode(code); }
inline int unicode_to_cp437(char32_t c) { return cp437::from_unicode(c); }
inline char cp437_to_ascii(uint8_t code) { return cp437::to_ascii(code); }

}  // namespace host
