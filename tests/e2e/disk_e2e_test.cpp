// The real binary's disk files in a real terminal, in a directory of awkward cases: an
// unreadable directory, a read-only file, a link, 100 files, 1 MiB of random bytes named
// as a bank, a UTF-8 name and a name holding a newline. Run as an ordinary user so that
// permissions apply (as root, under setpriv as nobody).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/temp_dir.h"
#include "e2e/tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = SYXBOX_BINARY;
constexpr uid_t kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

void write_bytes(const fs::path& name, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr) << name;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);  // an empty vector's data() may be null
  std::fclose(f);
}

class DiskE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    as_nobody_ = geteuid() == 0;
    if (as_nobody_ && access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to run as an ordinary user";
    std::string pattern = (fs::temp_directory_path() / "syxbox-disk-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "LOCKED" / "inner");
    fs::create_directory(dir_ / "SUB");
    for (int i = 0; i < 100; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "z%03d.d50", i);
      write_bytes(dir_ / name, {});
    }
    write_bytes(dir_ / "RANDOM.d50", disk_test::random_bytes(1 << 20, 11));
    write_bytes(dir_ / "RO.vce", {1});
    write_bytes(dir_ / "TARGET.vce", {2});
    fs::create_symlink("TARGET.vce", dir_ / "LINK.vce");
    write_bytes(dir_ / "B\xC3\xA4nk.d50", {3});
    write_bytes(dir_ / "new\nline.d50", {4});
    if (as_nobody_) {
      for (const auto& e : fs::recursive_directory_iterator(dir_)) lchown(e.path().c_str(), kNobody, kNobody);
      lchown(dir_.c_str(), kNobody, kNobody);
    }
    chmod(dir_.c_str(), 0755);
    chmod((dir_ / "RO.vce").c_str(), 0444);
    chmod((dir_ / "LOCKED").c_str(), 0111);  // can be entered, not read
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::permissions(dir_ / "LOCKED", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string command() const {
    const std::string run = e2e::sh_quote(kBinary) + " --midi sim";
    const std::string who = as_nobody_ ? std::string(kSetpriv) + " --reuid=65534 --regid=65534 --clear-groups " : "";
    return "cd " + e2e::sh_quote(dir_.string()) + " && " + who + run;
  }
  fs::path dir_;
  bool as_nobody_ = false;
};

bool click_twice(e2e::Tmux& t, int col, int row) {
  const std::string at = std::to_string(col) + ";" + std::to_string(row);
  const std::string press = "\x1b[<0;" + at + "M", release = "\x1b[<0;" + at + "m";
  for (int i = 0; i < 2; ++i)
    if (!t.send_hex(std::vector<uint8_t>(press.begin(), press.end())) ||
        !t.send_hex(std::vector<uint8_t>(release.begin(), release.end())))
      return false;
  return true;
}

// Polls the pane until the text has gone: a refusal of the disk side stands a while and
// drops the keys typed under it.
bool wait_gone(e2e::Tmux& t, const std::string& text, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (t.capture().find(text) == std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

void save_patch_as(e2e::Tmux& t, const std::string& typed) {
  ASSERT_TRUE(t.send_keys({"Enter"}));  // Patch Save To Disk, the menu's bar on it
  ASSERT_TRUE(t.wait_for("Name of patch to save ?")) << t.capture();
  ASSERT_TRUE(t.send_keys({"-l", typed}));
  ASSERT_TRUE(t.send_keys({"Enter"}));
}

TEST_F(DiskE2e, EveryAwkwardCaseIsUsableEndToEnd) {
  e2e::Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("GET  PATCH FROM SYNTH TEMP AREA")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Enter"}));
  // A key while the patch is awaited ends the program: give the simulator time to answer.
  usleep(2000000);
  ASSERT_TRUE(t.send_keys({"Down", "Down", "Down", "Down", "Enter"}));
  ASSERT_TRUE(t.wait_for("Patch Save To Disk")) << t.capture();

  // The read-only file: asked about, then refused as an open refuses it.
  save_patch_as(t, "ro");
  ASSERT_TRUE(t.wait_for("Replace RO.vce ? Enter=Yes Esc=No")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Enter"}));
  ASSERT_TRUE(t.wait_for("unable to open file !!!")) << t.capture();
  ASSERT_TRUE(wait_gone(t, "unable to open file !!!")) << t.capture();
  ASSERT_TRUE(t.wait_for("Patch Save To Disk")) << t.capture();
  EXPECT_EQ(disk_test::read_whole_file((dir_ / "RO.vce").string()), std::vector<uint8_t>{1});

  // The link: written through to its target, and still a link.
  save_patch_as(t, "link");
  ASSERT_TRUE(t.wait_for("Replace LINK.vce ? Enter=Yes Esc=No")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Enter"}));
  ASSERT_TRUE(t.wait_for("Now Saving LINK.vce")) << t.capture();
  ASSERT_TRUE(t.wait_for("Patch saved as LINK.vce")) << t.capture();
  ASSERT_TRUE(t.wait_for("Patch Save To Disk")) << t.capture();
  EXPECT_TRUE(fs::is_symlink(dir_ / "LINK.vce"));
  EXPECT_EQ(fs::file_size(dir_ / "TARGET.vce"), 458u);

  // A typed a-umlaut becomes a UTF-8 name.
  save_patch_as(t, "b\xC3\xA4nk");
  ASSERT_TRUE(t.wait_for("Now Saving b\xC3\xA4nk.vce")) << t.capture();
  ASSERT_TRUE(t.wait_for("Patch saved as b\xC3\xA4nk.vce")) << t.capture();
  ASSERT_TRUE(t.wait_for("Patch Save To Disk")) << t.capture();
  EXPECT_TRUE(fs::exists(dir_ / "b\xC3\xA4nk.vce"));

  // The bank list: host names as the user knows them, one row each, the names past the
  // list counted; the random file refused at once.
  ASSERT_TRUE(t.send_keys({"Down", "Down", "Down", "Enter"}));
  ASSERT_TRUE(t.wait_for("40 more names not shown")) << t.capture();
  const std::string list = t.capture();
  EXPECT_NE(list.find("    B\xC3\xA4nk.d50 "), std::string::npos) << list;
  EXPECT_NE(list.find("    new?line.d50 "), std::string::npos) << list;
  EXPECT_NE(list.find("    RANDOM.d50 "), std::string::npos) << list;
  ASSERT_TRUE(click_twice(t, 8, 7));  // RANDOM.d50, the third entry
  ASSERT_TRUE(t.wait_for("not a bank file !!!")) << t.capture();
  ASSERT_TRUE(wait_gone(t, "not a bank file !!!")) << t.capture();
  ASSERT_TRUE(t.wait_for("Patch :")) << t.capture();  // the listing of the bank held: none
  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for("BULK Load From Disk")) << t.capture();  // nothing taken: the menu stays

  // The browser: directories only, and out of the unreadable one by "..".
  ASSERT_TRUE(t.send_keys({"Down", "Down", "Down", "Down", "Enter"}));
  ASSERT_TRUE(t.wait_for("< DISK DIRECTORY >")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Enter"}));
  ASSERT_TRUE(t.wait_for("LOCKED       <DIR>")) << t.capture();
  EXPECT_EQ(t.capture().find("RO.vce"), std::string::npos);
  ASSERT_TRUE(t.send_keys({"Up", "Up", "Up", "Up", "Down", "Down", "Enter"}));  // LOCKED
  ASSERT_TRUE(t.wait_for("/LOCKED")) << t.capture();
  ASSERT_TRUE(t.wait_for("..           <DIR>")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Down", "Enter"}));  // "..", the last name: back up, and closed
  ASSERT_TRUE(t.wait_for("Change Path/Directory")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for("BULK Load From Disk")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for("[ESC EXIT]")) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  EXPECT_EQ(t.wait_exit(), 0) << t.capture();
}

}  // namespace
