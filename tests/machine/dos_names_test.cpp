#include "machine/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(DosNames, WildcardsFollowDosFieldRules) {
  const MatchCase cases[] = {
      {"*", "ALPHA", true},
      {"*", "SOUNDS.OLD", false},  // '*' alone: names without an extension only
      {"*", ".", true},
      {"*", "..", true},
      {"*", "trailing.", true},
      {"*.d50", "bank.d50", true},
      {"*.d50", "BANK.D50", true},  // case ignored
      {"*.D50", "bank.d50", true},
      {"*.d50", "bank.d5", false},
      {"*.d50", "bank.d500", false},
      {"*.d50", "bank", false},
      {"*.d50", "..", false},
      {"*.d50", "my.old.d50", true},  // the extension is what follows the last dot
      {"*.d50", "bank.d50.bak", false},
      {"*.vce", "patch.vce", true},
      {"*.vce", "patch.d50", false},
      {"*.*", "anything.x", true},
      {"*.*", "noext", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"AB?", "AB", true},  // '?' at a field's end meets its blank
      {"AB?", "ABCD", false},
      {"A*Z", "ABC", true},  // after '*' the rest of the field is not looked at
      {"bank", "BANK", true},
      {"bank", "BANK.D50", false},
      {"", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::name_matches(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(DosNames, ListingOrderIgnoresCaseWithDotEntriesFirst) {
  std::vector<std::string> names = {"gamma", "Beta", "..", "ALPHA", "alpha", "beta2", ".", "Zed", "b"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return dos::name_before(a, b); });
  const std::vector<std::string> want = {".", "..", "ALPHA", "alpha", "b", "Beta", "beta2", "gamma", "Zed"};
  EXPECT_EQ(names, want);
}

TEST(DosNames, OnlyDotFilesOtherThanDotEntriesAreHidden) {
  EXPECT_TRUE(dos::is_hidden(".profile"));
  EXPECT_TRUE(dos::is_hidden("...x"));
  EXPECT_FALSE(dos::is_hidden("."));
  EXPECT_FALSE(dos::is_hidden(".."));
  EXPECT_FALSE(dos::is_hidden("a.b"));
  EXPECT_FALSE(dos::is_hidden(""));
}

}  // namespace

namespace {

struct NameCase {
  const char* what;
  std::string host;
  std::string dos;
};

TEST(DosNames, HostNamesShowThroughTheCodePageAndQuestionMarksOtherwise) {
  const NameCase cases[] = {
      {"ascii", "Bank 1.d50", "Bank 1.d50"},
      {"a-umlaut", "\xC3\xA4.d50", "\x84.d50"},
      {"box and greek", "\xE2\x95\x94\xCE\xB1", "\xC9\xE0"},
      {"newline", "a\nb.d50", "a?b.d50"},
      {"tab and delete", "a\tb\x7F", "a?b?"},
      {"no code in the page", "\xE6\x97\xA5.vce", "?.vce"},
      {"smiley: a glyph of 01h, a control code in a name", "\xE2\x98\xBA", "?"},
      {"latin-1 byte, no UTF-8", "\xE4.d50", "?.d50"},
      {"cut-short sequence", "x\xC3", "x?"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::to_dos_name(c.host), c.dos) << c.what;
}

TEST(DosNames, TypedCodePageCharactersBecomeUtf8AndComeBack) {
  EXPECT_EQ(dos::to_host_name("\x84.d50"), "\xC3\xA4.d50");
  EXPECT_EQ(dos::to_host_name("plain/ascii"), "plain/ascii");
  for (int code = 0x80; code < 0x100; ++code) {
    const std::string one(1, static_cast<char>(code));
    EXPECT_EQ(dos::to_dos_name(dos::to_host_name(one)), one) << code;
  }
}

TEST(DosNames, SameNameIgnoresCaseOnly) {
  EXPECT_TRUE(dos::same_name("UPPER.D50", "upper.d50"));
  EXPECT_FALSE(dos::same_name("UPPER.D50", "UPPER.D5"));
  EXPECT_FALSE(dos::same_name("a.d50", "b.d50"));
}

}  // namespace
