// The directory browser over trees the tests make: the list, changing into a name, the
// last name closing it, scrolling by keys and arrows, and directories with no name at all.
#include "disk/directory_browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disk/disk_rig.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/picker.h"

namespace {

using namespace syxbox;
using namespace disk_test;
using machine::Halt;

constexpr int kNameCol = 19, kFirstRow = 5;  // 0-based cells of the first name shown
constexpr int kUpArrowCol = 52, kUpArrowRow = 4, kDownArrowRow = 11;

class Browser : public TempDirTest {
 protected:
  // As the DISK DIRECTORY submenu opens it.
  static Halt browse(rig::Rig& r) {
    return r.run([] {
      set_text_bg(5);
      set_text_fg(15);
      open_frame(14, 3, 61, 15, 2);
      browse_directories();
    });
  }
  static std::vector<std::string> shown(rig::Rig& r) {
    std::vector<std::string> names;
    for (int row = kFirstRow; row < kFirstRow + 6; ++row) {
      const std::string cell = r.text(kNameCol, row, 20);
      if (cell.find("<DIR>") == std::string::npos) continue;
      names.push_back(cell.substr(1, cell.find(' ', 1) - 1));
    }
    return names;
  }
  fs::path cwd() const { return fs::current_path(); }
};

TEST_F(Browser, ListsDotEntriesThenSubdirectoriesAndFrame) {
  for (const char* d : {"top/ALPHA", "top/BETA", "top/GAMMA"}) make_dir(d);
  fs::current_path("top");
  rig::Rig r;
  EXPECT_EQ(browse(r).reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(shown(r), (std::vector<std::string>{".", "..", "ALPHA", "BETA", "GAMMA"}));
  EXPECT_EQ(r.text(kNameCol, kFirstRow + 2, 20), " ALPHA        <DIR> ");
  EXPECT_EQ(static_cast<uint8_t>(r.ch(52, 4)), 0x1E);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(52, 5)), 0xB1);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(52, 10)), 0xB1);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(52, 11)), 0x1F);
  EXPECT_EQ(static_cast<uint8_t>(r.ch(14, 3)), 0xDA);  // the list box's corner
  EXPECT_EQ(r.attr(18, kFirstRow), 0x75);              // the bar on the first name
  EXPECT_EQ(r.attr(31, kFirstRow), 0x75);
  EXPECT_EQ(r.attr(kNameCol, kFirstRow + 1), 0x5F);
  EXPECT_NE(r.row_text(4).find(" PATH = "), std::string::npos);
}

TEST_F(Browser, PickingANameChangesIntoItAndShowsItsList) {
  for (const char* d : {"top/ALPHA/INNER", "top/BETA", "top/GAMMA"}) make_dir(d);
  fs::current_path("top");
  rig::Rig r;
  Typist(r).down(2).enter();
  EXPECT_EQ(browse(r).reason, Halt::Reason::InputExhausted);  // still open
  EXPECT_EQ(cwd(), root_ / "top" / "ALPHA");
  EXPECT_EQ(shown(r), (std::vector<std::string>{".", "..", "INNER"}));
  EXPECT_EQ(r.attr(18, kFirstRow + 2), 0x75);  // the bar kept its row
}

TEST_F(Browser, PickingTheLastNameChangesIntoItAndCloses) {
  for (const char* d : {"top/ALPHA", "top/BETA", "top/GAMMA"}) make_dir(d);
  fs::current_path("top");
  rig::Rig r;
  Typist(r).down(4).enter();
  EXPECT_EQ(browse(r).reason, Halt::Reason::Returned);
  EXPECT_EQ(cwd(), root_ / "top" / "GAMMA");
}

TEST_F(Browser, DotDotGoesUpAndDotStays) {
  make_dir("top/ALPHA");
  fs::current_path("top");
  {
    rig::Rig r;
    Typist(r).enter().esc();
    EXPECT_EQ(browse(r).reason, Halt::Reason::Returned);
    EXPECT_EQ(cwd(), root_ / "top");
  }
  rig::Rig r;
  Typist(r).down().enter().esc();
  EXPECT_EQ(browse(r).reason, Halt::Reason::Returned);
  EXPECT_EQ(cwd(), root_);
}

TEST_F(Browser, ListsDirectoriesWithoutAnExtensionOnly) {
  make_dir("top/SOUNDS.OLD");
  make_dir("top/ZED");
  fs::current_path("top");
  for (const char* f : {"AAA", "README", "bank.d50"}) touch(f);  // plain files are nothing to change into
  rig::Rig r;
  EXPECT_EQ(browse(r).reason, Halt::Reason::InputExhausted);
  EXPECT_EQ(shown(r), (std::vector<std::string>{".", "..", "ZED"}));
}

TEST_F(Browser, TwentyNamesScrollByKeysAndArrows) {
  fs::create_directory("top");
  fs::current_path("top");
  for (int i = 0; i < 18; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    make_dir(name);
  }
  // Names: ".", "..", D00 ... D17 (20 in all).
  auto names = [](int first) {
    std::vector<std::string> v;
    for (int i = first; i < first + 6; ++i) {
      if (i == 0) v.push_back(".");
      else if (i == 1) v.push_back("..");
      else {
        char name[8];
        std::snprintf(name, sizeof name, "D%02d", i - 2);
        v.push_back(name);
      }
    }
    return v;
  };
  {
    rig::Rig r;
    Typist(r).down(6);  // to the sixth row, then one step past it
    browse(r);
    EXPECT_EQ(shown(r), names(1));
    EXPECT_EQ(r.attr(18, kFirstRow + 5), 0x75);  // the bar still on the sixth row
  }
  {
    rig::Rig r;
    Typist(r).down(6).tap_cell(kUpArrowCol, kUpArrowRow);
    browse(r);
    EXPECT_EQ(shown(r), names(0));
  }
  {
    rig::Rig r;
    Typist(r).tap_cell(kUpArrowCol, kUpArrowRow);  // already at the top: the same names again
    browse(r);
    EXPECT_EQ(shown(r), names(0));
  }
  {
    rig::Rig r;
    Typist t(r);
    for (int i = 0; i < 14; ++i) t.tap_cell(kUpArrowCol, kDownArrowRow);
    browse(r);
    EXPECT_EQ(shown(r), names(14));
  }
  {
    rig::Rig r;
    Typist(r).down(5 + 14 + 3);  // past the end: top stays at 14
    browse(r);
    EXPECT_EQ(shown(r), names(14));
    EXPECT_EQ(cwd(), root_ / "top");
  }
}

TEST_F(Browser, MoreThanSixtyFourNamesKeepTheFirstSixtyFour) {
  fs::create_directory("top");
  fs::current_path("top");
  for (int i = 0; i < 70; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    make_dir(name);
  }
  rig::Rig r;
  Typist(r).down(5 + 70);  // far past the end
  browse(r);
  // ".", ".." and D00 ... D61 are kept: the window ends on D61.
  EXPECT_EQ(shown(r), (std::vector<std::string>{"D56", "D57", "D58", "D59", "D60", "D61"}));
}

TEST_F(Browser, LongNameIsShownShortenedAndEnteredWhole) {
  make_dir("top/a_very_long_directory");
  fs::current_path("top");
  rig::Rig r;
  Typist(r).down(2).enter();  // the last name: changes into it and closes
  EXPECT_EQ(browse(r).reason, Halt::Reason::Returned);
  EXPECT_EQ(cwd(), root_ / "top" / "a_very_long_directory");
}

TEST_F(Browser, DirColumnStaysAlignedForEveryLengthOfName) {
  for (const char* d : {"top/ABC", "top/ABCDEFGHI", "top/ABCDEFGHIJ", "top/a_very_long_directory"}) make_dir(d);
  fs::current_path("top");
  rig::Rig r;
  browse(r);
  EXPECT_EQ(r.text(kNameCol, kFirstRow + 2, 20), " a_very_long~ <DIR> ");
  EXPECT_EQ(r.text(kNameCol, kFirstRow + 3, 20), " ABC          <DIR> ");
  EXPECT_EQ(r.text(kNameCol, kFirstRow + 4, 20), " ABCDEFGHI    <DIR> ");
  EXPECT_EQ(r.text(kNameCol, kFirstRow + 5, 20), " ABCDEFGHIJ   <DIR> ");
}

TEST_F(Browser, VanishedDirectoryOffersDotDotAsTheWayOut) {
  make_dir("top/SUB/X");
  fs::current_path("top/SUB");
  WatchedRig w;
  // Once the first list is up the directory goes, with everything in it.
  w.watch.watch("<DIR>", [this] { fs::remove_all(root_ / "top" / "SUB"); });
  Typist(w.r).tap_cell(kUpArrowCol, kUpArrowRow).down().enter();  // a pass that reads it gone, then ".."
  EXPECT_EQ(browse(w.r).reason, Halt::Reason::Returned);
  EXPECT_EQ(shown(w.r), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(cwd(), root_ / "top");
}

TEST_F(Browser, UnreadableDirectoryOffersDotDotAsTheWayOut) {
  make_dir("top/LOCKED/X");
  fs::current_path("top/LOCKED");
  files_.make_unreadable(".");
  rig::Options options;
  options.files = &files_;
  rig::Rig r(options);
  Typist(r).down().enter();
  EXPECT_EQ(browse(r).reason, Halt::Reason::Returned);
  EXPECT_EQ(shown(r), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(cwd(), root_ / "top");
}

TEST_F(Browser, BarStaysOnTheListWhenTheNextListIsShorter) {
  for (const char* d : {"top/A", "top/B", "top/C", "top/D", "top/E"}) make_dir(d);
  fs::current_path("top");
  rig::Rig r;
  Typist(r).down(5).enter();  // the sixth row, D, which holds nothing: its list is "." and ".."
  browse(r);
  EXPECT_EQ(cwd(), root_ / "top" / "D");
  EXPECT_EQ(r.attr(18, kFirstRow + 1), 0x75);  // on "..", the last row there is
  for (int row = kFirstRow + 2; row < kFirstRow + 6; ++row) EXPECT_EQ(r.attr(18, row), 0x5F) << row;
  EXPECT_EQ(r.attr(18, kFirstRow - 1), 0x5F);  // not over the path line
}

// A Down in a list with no row leaves the picker's row at -1: the bar would go over the
// path line on the next pass.
TEST_F(Browser, BarLeftAboveTheListComesBackOntoIt) {
  make_dir("top/A");
  fs::current_path("top");
  rig::Rig r;
  r.run([] { picker_row = -1; });
  browse(r);
  EXPECT_EQ(r.attr(18, kFirstRow), 0x75);
  EXPECT_EQ(r.attr(18, kFirstRow - 1), 0x5F);
}

TEST_F(Browser, NamesPastTheListAreCountedOnItsBottomRow) {
  fs::create_directory("top");
  fs::current_path("top");
  for (int i = 0; i < 100; ++i) make_dir("D" + std::to_string(100 + i));
  for (int i = 0; i < 10; ++i) touch("A" + std::to_string(i));  // files take no row
  rig::Rig r;
  Typist(r).down(5 + 100);
  browse(r);
  EXPECT_EQ(shown(r), (std::vector<std::string>{"D156", "D157", "D158", "D159", "D160", "D161"}));
  EXPECT_EQ(r.text(kNameCol, kFirstRow + 6, 25), " 38 more names not shown ");
}

TEST_F(Browser, PathTooLongForItsLineShowsItsEnd) {
  const std::string deep = std::string(30, 'p') + "/" + std::string(30, 'q') + "/END";
  make_dir(deep);
  fs::current_path(deep);
  rig::Rig r;
  browse(r);
  const std::string line = r.text(18, 4, 34);
  EXPECT_EQ(line.substr(0, 11), " PATH = ...");
  EXPECT_EQ(line.substr(line.size() - 5), "q/END");
  EXPECT_EQ(r.text(kNameCol, kFirstRow, 20), " .            <DIR> ");  // nothing ran over the list
}

}  // namespace
