#include <gtest/gtest.h>

#include "host/cp437.h"

namespace {

TEST(Cp437, GlyphsOfTheBoxAndArrowCodes) {
  const struct {
    uint8_t code;
    char32_t glyph;
  } cases[] = {
      {0xC4, U'\u2500'}, {0xB3, U'\u2502'}, {0xDA, U'\u250C'}, {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xD9, U'\u2518'},
      {0xCD, U'\u2550'}, {0xBA, U'\u2551'}, {0xB1, U'\u2592'}, {0xDB, U'\u2588'}, {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'},
      {0x10, U'\u25BA'}, {0x7F, U'\u2302'}, {0x41, U'A'},      {0x00, U' '},      {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(host::cp437_to_unicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryCodeRoundTripsExceptTheBlankOfZero) {
  for (int code = 1; code < 256; ++code)
    EXPECT_EQ(host::unicode_to_cp437(host::cp437_to_unicode(static_cast<uint8_t>(code))), code) << code;
  EXPECT_EQ(host::unicode_to_cp437(U'\u20AC'), -1);
}

TEST(Cp437, AsciiStandInsAreAsciiAndKeepTheBoxReadable) {
  for (int code = 0; code < 256; ++code) {
    const char c = host::cp437_to_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
  }
  EXPECT_EQ(host::cp437_to_ascii(0xC4), '-');
  EXPECT_EQ(host::cp437_to_ascii(0xB3), '|');
  EXPECT_EQ(host::cp437_to_ascii(0xDA), '+');
}

}  // namespace
