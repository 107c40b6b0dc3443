// What a typed name may hold, and how names and paths too long for their cells are shown.
#include "disk/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace syxbox;

TEST(FileNames, OnlyNamesOfTheCurrentDirectoryPass) {
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"BANK", true},  {"my bank", true}, {"a-b_c.1", true},    {"", false},        {".", false},       {"..", false},
      {"a/b", false},  {"a\\b", false},   {"c:x", false},       {"a*", false},      {"a?", false},      {"a\"b", false},
      {"<a>", false},  {"a|b", false},    {"tab\there", false}, {"del\x7f", false}, {".x", false},      {"...", false},
      {".foo", false}, {"  ", false},     {" a", true},         {"a.", true},       {"\x84rger", true},
  };
  for (const auto& c : cases) EXPECT_EQ(name_stays_here(c.name), c.ok) << c.name;
  EXPECT_FALSE(name_stays_here(nullptr));
}

TEST(FileNames, LongNamesAreShownByTheirStartWithTheMark) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"ABCDEFGH.d50", "ABCDEFGH.d50"},  // 12: whole
      {"ABCDEFGHI.d50", "ABCDEFGHI.d~"}, {"a_very_long_bank_name.d50", "a_very_long~"}, {"x", "x"}, {"", ""},
  };
  for (const auto& c : cases) {
    char shown[kShownNameBytes];
    shown_name(c.name, shown);
    EXPECT_STREQ(shown, c.shown) << c.name;
  }
}

TEST(FileNames, TextEndKeepsTheEndBehindTheMarkAndNeverOverruns) {
  char out[8];
  text_end("/short", 26, out, sizeof out);  // room beyond the buffer is cut to it
  EXPECT_STREQ(out, "/short");
  text_end("/a/much/longer/path", 7, out, sizeof out);
  EXPECT_STREQ(out, "...path");
  text_end("/a/much/longer/path", 100, out, sizeof out);
  EXPECT_STREQ(out, "...path");
  text_end("abcdef", 2, out, sizeof out);
  EXPECT_STREQ(out, "ef");
  char big[40];
  text_end("/home/user/banks", 26, big, sizeof big);
  EXPECT_STREQ(big, "/home/user/banks");
}

}  // namespace
