// The library as the screens reach it: the same file as the library commands, read until
// the first change, and a line that says how to make one when there is none.
#include "app/screen_library.h"

#include <gtest/gtest.h>

#include "app/library_fixture.h"

namespace {

using namespace library_test;
using Answer = machine::Library::Answer;
using Change = machine::Library::Change;

constexpr const char* kAdd = "syxbox library add DIR";

TEST_F(LibraryTest, TheScreensLibraryIsReadUntilTheFirstTagOrFavourite) {
  const Patch pad = make_patch(7, "Warm Pad"), bell = make_patch(8, "Glass Bell");
  int64_t pad_id = 0;
  {
    Library lib(db_path_);
    lib.add_file(identity((root_ / "a.d50").string()), single(pad));
    lib.add_file(identity((root_ / "b.d50").string()), single(bell));
    pad_id = lib.find("pad").at(0).id;
  }
  app::ScreenLibrary screens(db_path_, kAdd);
  std::vector<machine::Library::Hit> hits;
  int64_t more = 0;
  std::string error;
  ASSERT_EQ(screens.find("", "", 0, 1, hits, more, error), Answer::Done) << error;
  EXPECT_EQ(hits.size(), 1u);
  EXPECT_EQ(more, 1);
  const int64_t first_id = hits[0].id;
  ASSERT_EQ(screens.find("", "", 1, 1, hits, more, error), Answer::Done);  // the page after it
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NE(hits[0].id, first_id);
  EXPECT_EQ(more, 0);
  ASSERT_EQ(screens.find("PAD", "", 0, 10, hits, more, error), Answer::Done);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, pad_id);
  EXPECT_EQ(hits[0].name, "Warm Pad");
  uint8_t bytes[machine::Library::kPatchBytes] = {};
  ASSERT_EQ(screens.patch(pad_id, bytes, error), Answer::Done);
  EXPECT_TRUE(std::equal(pad.begin(), pad.end(), bytes));
  // A tag refused, or a patch that is not there, opens nothing for writing either.
  EXPECT_EQ(screens.change(pad_id, Change::Tag, "no tag!", error), Answer::Failed);
  EXPECT_EQ(screens.patch(pad_id + 100, bytes, error), Answer::Failed);
  EXPECT_FALSE(screens.writing());

  ASSERT_EQ(screens.change(pad_id, Change::Tag, "Soft", error), Answer::Done) << error;
  EXPECT_TRUE(screens.writing());
  ASSERT_EQ(screens.change(pad_id, Change::Favourite, "", error), Answer::Done);
  ASSERT_EQ(screens.find("", "soft", 0, 10, hits, more, error), Answer::Done);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].tags, std::vector<std::string>{"soft"});
  EXPECT_TRUE(hits[0].favourite);
  EXPECT_EQ(screens.change(pad_id + 100, Change::Favourite, "", error), Answer::Failed);
  EXPECT_EQ(error, "no patch " + std::to_string(pad_id + 100) + " in the library");
  // What the library commands see.
  Library lib(db_path_, Access::Read);
  EXPECT_EQ(lib.find("", Filter{.tags = {"soft"}, .fav = true, .hidden = false, .where = {}}).size(), 1u);
}

TEST_F(LibraryTest, WithoutALibraryTheScreensAreToldHowToMakeOneAndNoneIsMade) {
  for (const std::string add : {kAdd, "syxbox library --library /x/l.db add DIR"}) {
    app::ScreenLibrary screens(db_path_, add);
    std::vector<machine::Library::Hit> hits;
    int64_t more = 0;
    std::string error;
    EXPECT_EQ(screens.find("", "", 0, 10, hits, more, error), Answer::NoLibrary);
    EXPECT_EQ(error, "No library: add files with " + add);
    uint8_t bytes[machine::Library::kPatchBytes];
    EXPECT_EQ(screens.patch(1, bytes, error), Answer::NoLibrary);
    EXPECT_EQ(screens.change(1, Change::Favourite, "", error), Answer::NoLibrary);
    EXPECT_FALSE(fs::exists(db_path_));
  }
}

}  // namespace
