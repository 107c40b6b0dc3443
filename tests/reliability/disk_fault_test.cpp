// Saves onto a disk that fills up, turns read-only or fails to flush while the save runs:
// the user is told, the old file of that name stays whole and no half-written file is
// left. The faults come from the files port, so these run as any user; the same on a real
// small file system, a 64 KB tmpfs, needs mount rights and skips without them.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk/bank_files.h"
#include "disk/disk_rig.h"
#include "disk/patch_files.h"
#include "disk/temp_dir.h"
#include "host/signals.h"
#include "machine/pc.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace {

namespace fs = std::filesystem;
using namespace syxbox;
using namespace disk_test;
using machine::Halt;

constexpr const char* kSize = "size=64k";

Halt save_bank(rig::Rig& r) {
  return r.run([] {
    midi_ready();
    fill_dumped_bank(bank_image, 2);
    set_text_window(1, 1, 80, 25);
    save_bank_file(bank_image);
  });
}
Halt save_patch(rig::Rig& r) {
  return r.run([] {
    midi_ready();
    fill_got_patch(rx_patch, 2);
    set_text_window(1, 1, 80, 25);
    save_patch_file();
  });
}

class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "syxbox-small-disk-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, kSize) != 0) {
      const std::string why = std::strerror(errno);
      fs::remove(dir_);
      dir_.clear();
      GTEST_SKIP() << "cannot mount a 64 KB tmpfs (" << why << "): needs root or CAP_SYS_ADMIN";
    }
    mounted_ = true;
    fs::current_path(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(old_, ec);
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    if (!dir_.empty()) fs::remove(dir_, ec);
  }

  bool remount(unsigned long flags) { return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | flags, kSize) == 0; }
  // Takes what is left of the disk with a file of its own.
  static void fill_disk() {
    std::ofstream out("filler", std::ios::binary);
    const std::vector<char> block(4096, 'x');
    for (int i = 0; i < 64 && out; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  static void write_file(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::current_path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path old_;
  std::string dir_;
  bool mounted_ = false;
};

// The old bank takes 36 KB of the 64: the new one cannot be written beside it.
TEST_F(SmallDisk, BankSaveThatRunsOutOfSpaceSaysSoAndKeepsTheOldBankWhole) {
  const Bytes old(35362, 0x21);
  write_file("OLD.d50", old);
  WatchedRig w;
  w.watch.watch("unable to write");
  Typist(w.r).line("OLD").enter();  // and replace it
  EXPECT_EQ(save_bank(w.r).reason, Halt::Reason::Returned);
  EXPECT_TRUE(w.watch.seen("unable to write"));
  EXPECT_EQ(read_whole_file("OLD.d50"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD.d50"}) << "a half-written file was left";
  // Space enough again: the same save now goes through.
  fs::remove("OLD.d50");
  WatchedRig again;
  Typist(again.r).line("OLD");
  EXPECT_EQ(save_bank(again.r).reason, Halt::Reason::Returned);
  static uint8_t back[kBankImageBytes];
  const pc::FileHandle in = pc::file_open_read("OLD.d50");
  ASSERT_NE(in, pc::kNoFile);
  EXPECT_TRUE(read_bank_records(in, back));
  pc::file_close(in);
  EXPECT_EQ(0, std::memcmp(back, bank_image, kBankImageBytes - kSlotBytes + 133));  // up to the last F7h
}

// Another program takes the last of the disk once the save has begun.
TEST_F(SmallDisk, PatchSaveOntoADiskFilledMeanwhileSaysSoAndKeepsTheOldPatchWhole) {
  const Bytes old(458, 0x33);
  write_file("OLD.vce", old);
  WatchedRig w;
  w.watch.watch("Now Saving", fill_disk);
  w.watch.watch("unable to write");
  Typist(w.r).line("OLD").enter();  // and replace it
  EXPECT_EQ(save_patch(w.r).reason, Halt::Reason::Returned);
  ASSERT_TRUE(w.watch.seen("Now Saving"));
  EXPECT_TRUE(w.watch.seen("unable to write"));
  EXPECT_EQ(read_whole_file("OLD.vce"), old);
  EXPECT_EQ(entries(), (std::vector<std::string>{"OLD.vce", "filler"}));
}

// The file system turns read-only while the user types the name.
TEST_F(SmallDisk, SaveIntoADirectoryTurnedReadOnlySaysItCannotOpenAndKeepsTheOldFiles) {
  const Bytes old_bank(35362, 0x44), old_patch(458, 0x55);
  write_file("OLD.d50", old_bank);
  write_file("OLD.vce", old_patch);
  for (bool bank : {true, false}) {
    SCOPED_TRACE(bank ? "bank" : "patch");
    ASSERT_TRUE(remount(0));
    bool turned = false;
    WatchedRig w;
    w.watch.watch(bank ? "Name of Bank to save?" : "Name of patch to save ?", [&] { turned = remount(MS_RDONLY); });
    w.watch.watch("unable to open");
    Typist(w.r).line("OLD").enter();  // and replace it
    EXPECT_EQ(bank ? save_bank(w.r).reason : save_patch(w.r).reason, Halt::Reason::Returned);
    ASSERT_TRUE(turned) << "the remount failed: " << std::strerror(errno);
    EXPECT_TRUE(w.watch.seen("unable to open"));
    EXPECT_EQ(read_whole_file("OLD.d50"), old_bank);
    EXPECT_EQ(read_whole_file("OLD.vce"), old_patch);
    EXPECT_EQ(entries(), (std::vector<std::string>{"OLD.d50", "OLD.vce"}));
  }
}

// Each fault of the disk, for a bank and for a patch saved over an old file of that name.
class FailingDisk : public TempDirTest {};

TEST_F(FailingDisk, SaveTellsTheFaultAndKeepsTheOldFileWhole) {
  const Bytes old_bank(35362, 0x44), old_patch(458, 0x55);
  const struct {
    const char* fault;
    const char* when;  // the screen text at which the fault comes; null: from the start
    void (*put)(rig::FaultyFiles&);
    const char* told;
  } cases[] = {
      {"no space left at byte 300", nullptr, [](rig::FaultyFiles& f) { f.space_bytes = 300; }, "unable to write"},
      {"the disk filled by another program", "Now Saving", [](rig::FaultyFiles& f) { f.space_bytes = 0; },
       "unable to write"},
      {"the flush to the disk fails", nullptr, [](rig::FaultyFiles& f) { f.fail_sync = true; }, "unable to write"},
      {"the rename into place fails", nullptr, [](rig::FaultyFiles& f) { f.fail_rename = true; }, "unable to write"},
      {"turned read-only while the name is typed", "to save", [](rig::FaultyFiles& f) { f.refuse_writes = true; },
       "unable to open"},
  };
  for (const auto& c : cases) {
    for (const bool bank : {true, false}) {
      SCOPED_TRACE(std::string(c.fault) + (bank ? ", bank" : ", patch"));
      write_file("OLD.d50", old_bank);
      write_file("OLD.vce", old_patch);
      files_.clear_faults();
      WatchedRig w(&files_);
      if (c.when) w.watch.watch(c.when, [&] { c.put(files_); });
      else c.put(files_);
      w.watch.watch(c.told);
      Typist(w.r).line("OLD").enter();  // and replace it
      EXPECT_EQ(bank ? save_bank(w.r).reason : save_patch(w.r).reason, Halt::Reason::Returned);
      EXPECT_TRUE(w.watch.seen(c.told));
      EXPECT_EQ(read_whole_file("OLD.d50"), old_bank);
      EXPECT_EQ(read_whole_file("OLD.vce"), old_patch);
      EXPECT_EQ(entries(), (std::vector<std::string>{"OLD.d50", "OLD.vce"})) << "a half-written file was left";
    }
  }
}

// Each call of the files port a save or a bank load makes, failing in its turn, as SQLite
// tests its own I/O: the old file is whole or the new one is, nothing half-written is
// left, and a failure is told; a load takes the whole bank or nothing of it.
// The texts that tell a disk fault (each short enough not to wrap in its window).
void watch_disk_faults(ScreenWatch& watch) {
  for (const char* text : {"unable to", "incomplete", "not a bank"}) watch.watch(text);
}
bool disk_fault_told(const ScreenWatch& watch) {
  return watch.seen("unable to") || watch.seen("incomplete") || watch.seen("not a bank");
}

TEST_F(FailingDisk, EachFilesCallOfASaveOrALoadFailingInItsTurnKeepsAWholeFileAndTells) {
  const Bytes old_bank(35362, 0x44);
  // A clean save: the file it writes, and how many calls it takes.
  write_file("OLD.d50", old_bank);
  files_.clear_faults();
  {
    WatchedRig w(&files_);
    Typist(w.r).line("OLD").enter();  // and replace it
    ASSERT_EQ(save_bank(w.r).reason, Halt::Reason::Returned);
  }
  const Bytes fresh = read_whole_file("OLD.d50");
  ASSERT_NE(fresh, old_bank);
  const long long save_calls = files_.io_calls;
  ASSERT_GT(save_calls, 35000) << "a call a byte";
  // Every open, close, sync and rename, and a write early, in the middle and last.
  std::vector<long long> turns;
  for (long long n = 1; n <= save_calls; ++n)
    if (n < 4 || n > save_calls - 6 || n % 4999 == 0) turns.push_back(n);
  for (long long n : turns) {
    SCOPED_TRACE(testing::Message() << "save, call " << n << " of " << save_calls << " failing");
    write_file("OLD.d50", old_bank);
    files_.clear_faults();
    files_.fail_io_call = n;
    WatchedRig w(&files_);
    watch_disk_faults(w.watch);
    Typist(w.r).line("OLD").enter();
    ASSERT_EQ(save_bank(w.r).reason, Halt::Reason::Returned);
    const Bytes now = read_whole_file("OLD.d50");
    EXPECT_TRUE(now == old_bank || now == fresh) << "a file neither old nor new, " << now.size() << " bytes";
    if (now != fresh) {
      EXPECT_TRUE(disk_fault_told(w.watch)) << "the old file kept without a word";
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"OLD.d50"}) << "a half-written file was left";
  }

  // The new file loaded into an image that holds another bank: every call of the load.
  static uint8_t held[kBankImageBytes], loaded[kBankImageBytes];
  auto load = [&](rig::Rig& r, int& result) {
    return r.run([&] {
      midi_ready();
      fill_dumped_bank(bank_image, 7);
      std::memcpy(held, bank_image, sizeof held);
      bank_ready = 1;
      set_text_window(3, 3, 78, 21);
      result = load_bank_file(bank_image, bank_file_name, 2);
    });
  };
  write_file("OLD.d50", fresh);
  files_.clear_faults();
  int result = -1;
  {
    WatchedRig w(&files_);
    Typist(w.r).enter().wait(kRefusalShownUs).esc();  // a key typed under a refusal is dropped
    ASSERT_EQ(load(w.r, result).reason, Halt::Reason::Returned);
    ASSERT_EQ(result, 1);
  }
  std::memcpy(loaded, bank_image, sizeof loaded);
  ASSERT_NE(0, std::memcmp(loaded, held, sizeof held));
  const long long load_calls = files_.io_calls;
  for (long long n = 1; n <= load_calls; n += n < 4 || n > load_calls - 4 ? 1 : 4999) {
    SCOPED_TRACE(testing::Message() << "load, call " << n << " of " << load_calls << " failing");
    files_.clear_faults();
    files_.fail_io_call = n;
    WatchedRig w(&files_);
    watch_disk_faults(w.watch);
    Typist(w.r).enter().wait(kRefusalShownUs).esc();  // a key typed under a refusal is dropped
    ASSERT_EQ(load(w.r, result).reason, Halt::Reason::Returned);
    if (result == 1) {
      EXPECT_EQ(0, std::memcmp(bank_image, loaded, sizeof loaded)) << "a bank taken that is not the file's";
    } else {
      EXPECT_EQ(0, std::memcmp(bank_image, held, sizeof held)) << "part of a failed load taken";
      EXPECT_EQ(bank_ready, 1);
      EXPECT_TRUE(disk_fault_told(w.watch)) << "a failed load without a word";
    }
  }
  EXPECT_EQ(read_whole_file("OLD.d50"), fresh) << "a load changed the file";
}

// A file-size limit (ulimit -f) raises SIGXFSZ at the first write past it, which would end
// the program mid-save; with the program's handlers in place the write fails instead.
class FileSizeLimit : public TempDirTest {};

TEST_F(FileSizeLimit, WritePastTheLimitFailsAndTheProgramLivesOn) {
  write_file("OLD.d50", {1, 2, 3});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);  // as a program starts
    host::install_signal_handlers();
    const rlimit none{0, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &none);
    const pc::FileHandle f = pc::file_open_write("OLD.d50");
    bool ok = f != pc::kNoFile;
    for (int i = 0; ok && i < 10000; ++i) ok = pc::file_write_byte(f, 0x42);
    ok = pc::file_close(f) && ok;
    _exit(ok ? 1 : 0);  // 0: the save failed as a save should
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file("OLD.d50"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD.d50"});  // no temporary file left
}

}  // namespace
