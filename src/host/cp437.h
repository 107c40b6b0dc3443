// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstdint>

namespace host {

// The glyph of a code as the PC's display shows it (0 shows as a blank).
char32_t cp437_to_unicode(uint8_t code);
// The code showing that character, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t c);
// A plain ASCII look-alike, for a terminal that cannot show Unicode.
char cp437_to_ascii(uint8_t code);

}  // namespace host
