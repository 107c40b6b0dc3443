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
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return dos::name_before(a, b); });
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
