// Code page 437, the PC's character set, and Unicode: what the screen shows for a code,
// and how the DOS services turn the program's names into the host's UTF-8 and back.
#pragma once

#include <cstdint>

namespace cp437 {

// The glyph of a code as the PC's display shows it (0 shows as a blank).
char32_t to_unicode(uint8_t code);
// The code showing that character, or -1 when code page 437 has none.
int from_unicode(char32_t c);
// A plain ASCII look-alike, for a terminal that cannot show Unicode.
char to_ascii(uint8_t code);

}  // namespace cp437
