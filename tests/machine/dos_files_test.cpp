#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/temp_dir.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "rig/rig.h"

namespace {

using disk_test::DiskFull;
using disk_test::TempDirTest;

class DosFiles : public TempDirTest {
 protected:
  static bool write_whole(const char* name, const std::vector<uint8_t>& bytes) {
    const pc::FileHandle f = pc::file_open_write(name);
    if (f == pc::kNoFile) return false;
    bool ok = true;
    for (uint8_t b : bytes) ok = pc::file_write_byte(f, b) && ok;
    return pc::file_close(f) && ok;
  }
  static std::vector<std::string> listing(const char* pattern, uint8_t attrib) {
    std::vector<std::string> names;
    pc::FindData found;
    for (bool more = pc::find_first(pattern, attrib, found); more; more = pc::find_next(found))
      names.push_back(found.name);
    return names;
  }
};

TEST_F(DosFiles, BytesWrittenReadBackWithEndOfFile) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  ASSERT_TRUE(write_whole("data.bin", bytes));
  EXPECT_EQ(read_file("data.bin"), bytes);
  const pc::FileHandle f = pc::file_open_read("data.bin");
  ASSERT_NE(f, pc::kNoFile);
  std::vector<uint8_t> back;
  for (int c; (c = pc::file_read_byte(f)) >= 0;) back.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(pc::file_read_byte(f), -1);
  EXPECT_TRUE(pc::file_close(f));
}

TEST_F(DosFiles, OpenForReadRefusesMissingFilesAndDirectories) {
  make_dir("sub");
  EXPECT_EQ(pc::file_open_read("missing.d50"), pc::kNoFile);
  EXPECT_EQ(pc::file_open_read("sub"), pc::kNoFile);
  EXPECT_EQ(pc::file_open_read(""), pc::kNoFile);
  EXPECT_EQ(pc::file_open_write("sub"), pc::kNoFile);
  EXPECT_EQ(pc::file_open_write(""), pc::kNoFile);
}

TEST_F(DosFiles, OldFileStaysUntilTheNewOneIsClosedWhole) {
  write_file("bank.d50", {1, 2, 3});
  const pc::FileHandle f = pc::file_open_write("bank.d50");
  ASSERT_NE(f, pc::kNoFile);
  EXPECT_TRUE(pc::file_write_byte(f, 9));
  EXPECT_EQ(read_file("bank.d50"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(pc::file_close(f));
  EXPECT_EQ(read_file("bank.d50"), (std::vector<uint8_t>{9}));
  EXPECT_EQ(entries(), (std::vector<std::string>{"bank.d50"}));  // no temporary file left
}

TEST_F(DosFiles, ProgramStoppedMidSaveLeavesOnlyTheOldFile) {
  write_file("bank.d50", {1, 2, 3});
  for (const auto reason : {machine::Halt::Reason::Exit, machine::Halt::Reason::Signal}) {
    rig::Rig r;
    const auto h = r.run([&] {
      const pc::FileHandle f = pc::file_open_write("bank.d50");
      ASSERT_NE(f, pc::kNoFile);
      pc::file_write_byte(f, 9);
      if (reason == machine::Halt::Reason::Exit) pc::exit_program(0);
      r.stops.signal = 15;
      pc::yield();
    });
    EXPECT_EQ(h.reason, reason);
    EXPECT_EQ(read_file("bank.d50"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"bank.d50"}));
  }
}

TEST_F(DosFiles, FileLeftOpenOnFilesThatGoIsThrownAwayAndItsHandleFreed) {
  write_file("bank.d50", {1, 2, 3});
  for (int i = 0; i < 20; ++i) {  // more than there are handles
    rig::Rig r;                   // its files are the ones the services use while it lives
    const pc::FileHandle f = pc::file_open_write("bank.d50");
    ASSERT_NE(f, pc::kNoFile) << i;
    pc::file_write_byte(f, 9);
  }
  EXPECT_EQ(read_file("bank.d50"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(entries(), std::vector<std::string>{"bank.d50"});
}

TEST_F(DosFiles, FullDiskKeepsOldFileWholeAndReportsFailure) {
  std::vector<uint8_t> old(5000, 0x11);
  write_file("bank.d50", old);
  std::vector<uint8_t> big(40000, 0x22), small(300, 0x33);
  {
    DiskFull full(100);
    EXPECT_FALSE(write_whole("bank.d50", big));    // fails while writing
    EXPECT_FALSE(write_whole("bank.d50", small));  // fails only at the flush: under the stdio buffer
  }
  EXPECT_EQ(read_file("bank.d50"), old);
  EXPECT_EQ(entries(), (std::vector<std::string>{"bank.d50"}));
}

TEST_F(DosFiles, ReadOnlyDirectoryRefusesTheNewFileAndKeepsTheOld) {
  write_file("bank.d50", {1, 2});
  files_.refuse_writes = true;
  EXPECT_EQ(pc::file_open_write("bank.d50"), pc::kNoFile);
  EXPECT_EQ(pc::file_open_write("new.d50"), pc::kNoFile);
  EXPECT_FALSE(pc::make_directory("sub"));
  EXPECT_EQ(read_file("bank.d50"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(entries(), std::vector<std::string>{"bank.d50"});
}

// Whatever fails on the way to the disk, the save reports it, the old file stays whole and
// the temporary file goes.
TEST_F(DosFiles, EveryFailureOnTheWayToTheDiskKeepsTheOldFileAndLeavesNothing) {
  const std::vector<uint8_t> old(700, 0x11), fresh(600, 0x22);
  const struct {
    const char* fault;
    void (*put)(rig::FaultyFiles&);
  } cases[] = {
      {"no space at the first byte", [](rig::FaultyFiles& f) { f.space_bytes = 0; }},
      {"no space at byte 300", [](rig::FaultyFiles& f) { f.space_bytes = 300; }},
      {"no space at the last byte", [](rig::FaultyFiles& f) { f.space_bytes = 599; }},
      {"the flush to the disk fails", [](rig::FaultyFiles& f) { f.fail_sync = true; }},
      {"the close fails", [](rig::FaultyFiles& f) { f.fail_close = true; }},
      {"the rename fails", [](rig::FaultyFiles& f) { f.fail_rename = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    write_file("bank.d50", old);
    files_.clear_faults();
    c.put(files_);
    EXPECT_FALSE(write_whole("bank.d50", fresh));
    EXPECT_EQ(read_file("bank.d50"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"bank.d50"});
  }
  files_.clear_faults();
  files_.space_bytes = 600;  // just room enough
  files_.steps.clear();
  EXPECT_TRUE(write_whole("bank.d50", fresh));
  EXPECT_EQ(read_file("bank.d50"), fresh);
  // On the disk before its name moves to it, and the name itself made to last after (the
  // directory named "": the current one).
  EXPECT_EQ(files_.steps, (std::vector<std::string>{"sync", "close", "rename", "sync directory "}));
}

TEST_F(DosFiles, WriteIntoVanishedDirectoryFailsAndLeavesNothing) {
  make_dir("gone");
  const pc::FileHandle f = pc::file_open_write("gone/x.vce");
  ASSERT_NE(f, pc::kNoFile);
  EXPECT_TRUE(pc::file_write_byte(f, 1));
  // The directory goes (with the temporary file in it) before the close.
  std::filesystem::remove_all("gone");
  EXPECT_FALSE(pc::file_close(f));
  EXPECT_TRUE(entries().empty());
}

TEST_F(DosFiles, HandlesAreFreedAndBadHandlesRefused) {
  write_file("a", {5});
  for (int i = 0; i < 100; ++i) {  // more opens than handles: each close frees its own
    const pc::FileHandle f = pc::file_open_read("a");
    ASSERT_NE(f, pc::kNoFile);
    ASSERT_TRUE(pc::file_close(f));
  }
  EXPECT_EQ(pc::file_read_byte(pc::kNoFile), -1);
  EXPECT_FALSE(pc::file_write_byte(99, 1));
  EXPECT_FALSE(pc::file_close(99));
  const pc::FileHandle r = pc::file_open_read("a");
  EXPECT_FALSE(pc::file_write_byte(r, 1));  // a file opened for reading takes no writes
  EXPECT_TRUE(pc::file_close(r));
  EXPECT_FALSE(pc::file_close(r));  // closed twice
}

TEST_F(DosFiles, FindListsMatchingNamesSortedWithoutCase) {
  for (const char* n : {"zeta.d50", "Alpha.D50", "beta.d50", "note.txt", "noext", ".hidden.d50"}) touch(n);
  make_dir("dirs.d50");
  EXPECT_EQ(listing("*.d50", 0), (std::vector<std::string>{"Alpha.D50", "beta.d50", "zeta.d50"}));
  EXPECT_EQ(listing("*.d50", pc::kAttrDirectory),
            (std::vector<std::string>{"Alpha.D50", "beta.d50", "dirs.d50", "zeta.d50"}));
  EXPECT_EQ(listing("*", 0), (std::vector<std::string>{"noext"}));
  EXPECT_TRUE(listing("*.syx", 0).empty());
}

TEST_F(DosFiles, DirectorySearchMarksDirectories) {
  make_dir("ALPHA");
  touch("file");
  pc::FindData found;
  std::vector<std::pair<std::string, uint8_t>> seen;
  for (bool more = pc::find_first("*", pc::kAttrDirectory, found); more; more = pc::find_next(found))
    seen.emplace_back(found.name, found.attrib);
  const std::vector<std::pair<std::string, uint8_t>> want = {
      {".", pc::kAttrDirectory}, {"..", pc::kAttrDirectory}, {"ALPHA", pc::kAttrDirectory}, {"file", 0}};
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(pc::find_next(found));  // the search stays ended
}

TEST_F(DosFiles, RootListsNoDotEntries) {
  ASSERT_TRUE(pc::change_directory("/"));
  for (const auto& n : listing("*", pc::kAttrDirectory)) {
    EXPECT_NE(n, ".");
    EXPECT_NE(n, "..");
  }
}

TEST_F(DosFiles, VanishedDirectoryStillOffersTheWayOut) {
  const std::vector<std::string> dots = {".", ".."};
  make_dir("doomed");
  ASSERT_TRUE(pc::change_directory("doomed"));
  std::filesystem::remove(root_ / "doomed");
  EXPECT_EQ(listing("*", pc::kAttrDirectory), dots);
  EXPECT_TRUE(listing("*.d50", 0).empty());
  ASSERT_TRUE(pc::change_directory(".."));
  EXPECT_EQ(std::filesystem::current_path(), root_);
}

TEST_F(DosFiles, UnreadableDirectoryStillOffersTheWayOut) {
  const std::vector<std::string> dots = {".", ".."};
  make_dir("locked/sub");
  touch("locked/x.d50");
  ASSERT_TRUE(pc::change_directory("locked"));
  files_.make_unreadable(".");
  EXPECT_EQ(listing("*", pc::kAttrDirectory), dots);
  EXPECT_TRUE(listing("*.d50", 0).empty());
}

TEST_F(DosFiles, NamesMatchAnExistingFileWithoutRegardToCase) {
  write_file("UPPER.D50", {1});
  ASSERT_TRUE(write_whole("upper.d50", {2}));  // replaces it, makes no second file
  EXPECT_EQ(entries(), std::vector<std::string>{"UPPER.D50"});
  EXPECT_EQ(read_file("UPPER.D50"), std::vector<uint8_t>{2});
  const pc::FileHandle f = pc::file_open_read("Upper.D50");
  ASSERT_NE(f, pc::kNoFile);
  EXPECT_EQ(pc::file_read_byte(f), 2);
  pc::file_close(f);
  make_dir("ALPHA");
  EXPECT_FALSE(pc::make_directory("alpha"));
  EXPECT_TRUE(pc::change_directory("alpha"));
  EXPECT_EQ(std::filesystem::current_path(), root_ / "ALPHA");
}

TEST_F(DosFiles, HostNamesAreFoundInCodePageFormAndOpenedByIt) {
  write_file("\xC3\xA4.d50", {7});   // a UTF-8 name
  write_file("new\nline.d50", {8});  // no character of the page: shown as '?'
  EXPECT_EQ(listing("*.d50", 0), (std::vector<std::string>{"new?line.d50", "\x84.d50"}));
  for (const auto& [name, byte] : {std::pair<const char*, int>{"\x84.d50", 7}, {"new?line.d50", 8}}) {
    const pc::FileHandle f = pc::file_open_read(name);
    ASSERT_NE(f, pc::kNoFile) << name;
    EXPECT_EQ(pc::file_read_byte(f), byte);
    pc::file_close(f);
  }
  ASSERT_TRUE(write_whole("\x94l.vce", {9}));  // typed: o-umlaut, written as UTF-8
  EXPECT_EQ(read_file("\xC3\xB6l.vce"), std::vector<uint8_t>{9});
}

TEST_F(DosFiles, SaveWritesThroughALinkAndKeepsTheMode) {
  write_file("real.d50", {1});
  chmod("real.d50", 0604);
  std::filesystem::create_symlink("real.d50", "link.d50");
  ASSERT_TRUE(write_whole("link.d50", {2, 3}));
  EXPECT_TRUE(std::filesystem::is_symlink("link.d50"));
  EXPECT_EQ(read_file("real.d50"), (std::vector<uint8_t>{2, 3}));
  struct stat st {};
  ASSERT_EQ(stat("real.d50", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.d50", "real.d50"}));
  std::filesystem::create_symlink("nowhere.d50", "dangling.d50");  // as an open would: makes its target
  ASSERT_TRUE(write_whole("dangling.d50", {4}));
  EXPECT_EQ(read_file("nowhere.d50"), std::vector<uint8_t>{4});
}

TEST_F(DosFiles, ReadOnlyFileIsRefusedAsAPlainOpenRefusesIt) {
  write_file("ro.d50", {1});
  files_.make_read_only("ro.d50");
  EXPECT_EQ(pc::file_open_write("ro.d50"), pc::kNoFile);
  EXPECT_EQ(read_file("ro.d50"), std::vector<uint8_t>{1});
  EXPECT_EQ(entries(), std::vector<std::string>{"ro.d50"});
}

TEST_F(DosFiles, SizeOfAnOpenFile) {
  write_file("five", {1, 2, 3, 4, 5});
  const pc::FileHandle f = pc::file_open_read("five");
  EXPECT_EQ(pc::file_size(f), 5);
  pc::file_close(f);
  EXPECT_EQ(pc::file_size(f), -1);
}

TEST_F(DosFiles, ChangeAndMakeDirectoryAreRelative) {
  EXPECT_TRUE(pc::make_directory("NEWDIR"));
  EXPECT_FALSE(pc::make_directory("NEWDIR"));  // exists already
  EXPECT_FALSE(pc::make_directory(""));
  touch("plain");
  EXPECT_FALSE(pc::change_directory("plain"));
  EXPECT_FALSE(pc::change_directory("nowhere"));
  EXPECT_TRUE(pc::change_directory("NEWDIR"));
  EXPECT_EQ(std::filesystem::current_path(), root_ / "NEWDIR");
  EXPECT_TRUE(pc::change_directory(".."));
  EXPECT_EQ(std::filesystem::current_path(), root_);
}

TEST_F(DosFiles, CurrentDirectoryTooLongShowsItsShortenedEnd) {
  char buf[66];
  ASSERT_TRUE(pc::get_current_directory(buf, sizeof buf) || std::strlen(buf) == 65);
  std::string deep = std::string(40, 'a') + "/" + std::string(40, 'b') + "/tail";
  make_dir(deep);
  ASSERT_TRUE(pc::change_directory(deep.c_str()));
  const std::string full = std::filesystem::current_path().string();
  ASSERT_GT(full.size(), 65u);
  EXPECT_FALSE(pc::get_current_directory(buf, sizeof buf));
  const std::string shown = buf;
  EXPECT_EQ(shown.size(), 65u);
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_EQ(shown.substr(3), full.substr(full.size() - 62));
  char whole[4096];
  EXPECT_TRUE(pc::get_current_directory(whole, sizeof whole));
  EXPECT_EQ(std::string(whole), full);
  char tiny[3];
  EXPECT_FALSE(pc::get_current_directory(tiny, sizeof tiny));
  EXPECT_EQ(std::string(tiny), "il");
}

}  // namespace
