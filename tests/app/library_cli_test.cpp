// The library through the real binary, on bank and patch files made in a temporary tree.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "formats/formats.h"
#include "library_fixture.h"

namespace library_test {
namespace {

namespace formats = syxbox::formats;

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

formats::Bytes bytes_of(const std::string& path) {
  const std::string s = slurp(path);
  return {s.begin(), s.end()};
}

// `as_user`: run as a user without rights of its own (nobody) when the tests run as root,
// whom file modes do not stop.
pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
            bool as_user = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    if (as_user && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    std::vector<char*> argv{const_cast<char*>(SYXBOX_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SYXBOX_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// Whether the user `as_user` runs as may reach and run the binary: a build under a folder
// only its owner may enter (as mktemp -d makes them) keeps that user out.
bool an_ordinary_user_can_run_the_binary() {
  if (geteuid() != 0) return true;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    _exit(access(SYXBOX_BINARY, X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#define SKIP_UNLESS_AN_ORDINARY_USER_CAN_RUN_IT() \
  if (!an_ordinary_user_can_run_the_binary())     \
  GTEST_SKIP() << "run as root from a folder an ordinary user cannot enter: nobody cannot run " SYXBOX_BINARY

class LibraryCliTest : public LibraryTest {
 protected:
  Ran library(std::vector<std::string> args, bool as_user = false) {
    args.insert(args.begin(), {"library", "--library", db_path_});
    const std::string out = (root_ / "out.txt").string(), err = (root_ / "err.txt").string();
    int status = 0;
    waitpid(spawn(args, out, err, as_user), &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }
  std::string file(const std::string& rel, const formats::Bytes& bytes) {
    const fs::path p = root_ / "tree" / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  static formats::BankImage image_of(const FileContents& bank) {
    BankArea area{};
    for (const auto& p : bank.patches) put_patch(area, p.number, p.bytes);
    put_tail(area, *bank.bank_tail);
    formats::BankImage image;
    const Image built = image_of_area(area);
    std::copy(built.begin(), built.end(), image.bytes.begin());
    return image;
  }
  static formats::Bytes vce(const Patch& p) { return formats::write_vce(formats::records_of(p)); }
  std::string tree() const { return (root_ / "tree").string(); }
};

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(LibraryCliTest, ATreeIsAddedOnceWithEveryPlaceAndItsRefusalsNamed) {
  const FileContents a = make_bank(100, "Alpha");
  FileContents b = make_bank(300, "Beta");
  b.patches[5].bytes = a.patches[20].bytes;  // Alpha 20 again, as Beta's sixth
  const std::string pa = file("a.d50", formats::write_d50(image_of(a)));
  const std::string pb = file("deep/er/b.syx", formats::write_syx(image_of(b)));
  const std::string pv = file("deep/one.VCE", vce(a.patches[20].bytes));
  file("broken.d50", formats::Bytes(500, 0x41));
  file("notes.txt", {'h', 'i'});

  Ran r = library({"add", tree()});
  EXPECT_EQ(r.status, 1) << "a file was refused";
  EXPECT_NE(r.out.find("added 3 files: 127 new patches, 129 places; 0 files unchanged"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 other file ignored"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find((root_ / "tree/broken.d50").string() + ": "), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;  // no progress bar off a terminal

  r = library({"find", "alpha 20"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, "Alpha 20"), 1u) << r.out;
  EXPECT_NE(r.out.find(pa + " #21"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(pb + " #6"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(pv + "\n"), std::string::npos) << r.out;

  r = library({"find", "--json", "Be?a 0*1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("[{\"id\":", 0), 0u) << r.out;
  EXPECT_EQ(count(r.out, "\"name\":\"Beta 0"), 1u) << r.out;  // Beta 01 only
  EXPECT_NE(r.out.find("\"file\":\"" + pb + "\",\"patch\":2,"), std::string::npos) << r.out;

  // The same tree again adds nothing; the broken file is still named.
  r = library({"add", tree()});
  EXPECT_NE(r.out.find("added 0 files: 0 new patches, 0 places; 3 files unchanged"), std::string::npos) << r.out;
  r = library({"stats"});
  EXPECT_NE(r.out.find("patches   127,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("places    129"), std::string::npos) << r.out;
}

// `cat a.syx b.syx > ab.syx`: each bank its own place, never one merged bank.
TEST_F(LibraryCliTest, ASyxHoldingTwoBanksAddsEachAsAPlaceOfItsOwn) {
  const FileContents a = make_bank(500, "Alpha"), b = make_bank(700, "Beta");
  formats::Bytes both = formats::write_syx(image_of(a));
  const formats::Bytes syx_b = formats::write_syx(image_of(b));
  both.insert(both.end(), syx_b.begin(), syx_b.end());
  const std::string ab = file("ab.syx", both);
  Ran r = library({"add", ab});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("added 2 files: 128 new patches, 128 places"), std::string::npos) << r.out;
  r = library({"find", "alpha 03"});
  EXPECT_NE(r.out.find(ab + "#1 #4"), std::string::npos) << r.out;
  r = library({"find", "beta 63"});
  EXPECT_NE(r.out.find(ab + "#2 #64"), std::string::npos) << r.out;
  r = library({"add", ab});
  EXPECT_NE(r.out.find("added 0 files: 0 new patches, 0 places; 1 file unchanged"), std::string::npos) << r.out;

  // Its places are the file's: prune keeps them while it is there, and when it holds one
  // bank again, the two places give way to one.
  r = library({"prune"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(library({"find", "beta 63"}).out.find(ab + "#2 #64"), std::string::npos) << r.out;
  file("ab.syx", formats::write_syx(image_of(b)));
  r = library({"add", ab});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = library({"find", "beta 63"});
  EXPECT_NE(r.out.find(ab + " #64"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(ab + "#"), std::string::npos) << r.out;
  EXPECT_EQ(library({"find", "alpha 03"}).status, 1);

  // Two banks again, then the file taken out by its name: every place of it goes.
  file("ab.syx", both);
  ASSERT_EQ(library({"add", ab}).status, 0);
  EXPECT_NE(library({"find", "alpha 03"}).out.find(ab + "#1 #4"), std::string::npos);
  ASSERT_EQ(library({"remove", ab}).status, 0);
  EXPECT_EQ(library({"find", "alpha 03"}).status, 1);
  EXPECT_EQ(library({"find", "beta 63"}).status, 1);
}

TEST_F(LibraryCliTest, DupesListEveryNameAndPlaceOfOneSound) {
  const Patch brass = make_patch(9, "BRASS");
  Patch horns = brass;
  for (int i = 0; i < 5; ++i) horns[syxbox::kNameOffset + i] = name_code("HORNS"[i]);
  const std::string p1 = file("x/brass.vce", vce(brass));
  const std::string p2 = file("y/horns.vce", vce(horns));
  file("z/other.vce", vce(make_patch(10, "OTHER")));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const Ran r = library({"dupes"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, "one sound under 2 names:"), 1u) << r.out;
  EXPECT_NE(r.out.find("BRASS"), std::string::npos);
  EXPECT_NE(r.out.find(p1), std::string::npos);
  EXPECT_NE(r.out.find(p2), std::string::npos);
  EXPECT_EQ(r.out.find("OTHER"), std::string::npos) << r.out;
}

int64_t id_of(const std::string& find_out) { return std::stoll(find_out); }

TEST_F(LibraryCliTest, ABankBuiltFromIdsHoldsThemInOrderAndTheRestOfItsBase) {
  const FileContents base = make_bank(100, "Base");
  const FileContents other = make_bank(700, "Other");
  file("1-base.d50", formats::write_d50(image_of(base)));
  const std::string other_path = file("2-other.d50", formats::write_d50(image_of(other)));
  file("3-lone.vce", vce(make_patch(5, "Lone")));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const int64_t lone = id_of(library({"find", "Lone"}).out);
  const int64_t o7 = id_of(library({"find", "Other 07"}).out);

  for (const std::string ext : {"d50", "syx"}) {
    const std::string out = (root_ / ("built." + ext)).string();
    Ran r = library({"bank", out, std::to_string(lone), std::to_string(o7)});
    ASSERT_EQ(r.status, 0) << r.err;
    const formats::Contents c = formats::read_as(formats::format_of(out), bytes_of(out));
    ASSERT_TRUE(c.has_bank) << c.error;
    EXPECT_EQ(formats::patch_of(c.bank, 0), make_patch(5, "Lone"));
    EXPECT_EQ(formats::patch_of(c.bank, 1), other.patches[7].bytes);
    for (int n = 2; n < syxbox::kPatchCount; ++n) EXPECT_EQ(formats::patch_of(c.bank, n), base.patches[n].bytes) << n;
    EXPECT_EQ(tail_of_area(area_of_image(c.bank.bytes.data())), *base.bank_tail);
  }
  // --base: another bank of the library.
  const std::string out = (root_ / "on-other.d50").string();
  ASSERT_EQ(library({"bank", "--base", other_path, out, std::to_string(lone)}).status, 0);
  const formats::Contents c = formats::read_d50(bytes_of(out));
  EXPECT_EQ(formats::patch_of(c.bank, 1), other.patches[1].bytes);
  EXPECT_EQ(tail_of_area(area_of_image(c.bank.bytes.data())), *other.bank_tail);

  const Ran missing = library({"bank", (root_ / "x.d50").string(), "999"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no patch with id 999"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(root_ / "x.d50"));
  EXPECT_EQ(library({"bank", (root_ / "x.vce").string(), "1"}).status, 2);

  // The base bank as the output, by a link: refused, the base kept.
  fs::create_symlink(other_path, root_ / "other-link.d50");
  const formats::Bytes kept = bytes_of(other_path);
  const Ran itself = library({"bank", "--base", other_path, (root_ / "other-link.d50").string(), std::to_string(lone)});
  EXPECT_EQ(itself.status, 2);
  EXPECT_NE(itself.err.find("itself"), std::string::npos) << itself.err;
  EXPECT_EQ(bytes_of(other_path), kept);
}

TEST_F(LibraryCliTest, ADamagedLibraryIsOneLineAndExitOneAndStaysAsItWas) {
  file("a.vce", vce(make_patch(1, "A")));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const std::string whole = slurp(db_path_);
  std::ofstream(db_path_, std::ios::binary | std::ios::trunc)
      .write(whole.data(), static_cast<std::streamsize>(whole.size() / 3));
  const std::string cut = slurp(db_path_);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"add", tree()}, {"find", "A"}, {"check"}, {"stats"}}) {
    const Ran r = library(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err.rfind("syxbox library: the library at " + db_path_ + " is damaged: ", 0), 0u) << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(slurp(db_path_), cut) << args[0];
  }
}

int64_t files_in(const std::string& db_path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return sqlite3_close(db), -1;
  sqlite3_stmt* s = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM files", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

TEST_F(LibraryCliTest, AnImportKilledMidwayLeavesAWholeLibraryThatASecondAddCompletes) {
  constexpr int kBanks = 300;
  for (int i = 0; i < kBanks; ++i)
    file("set/b" + std::to_string(1000 + i) + ".d50",
         formats::write_d50(image_of(make_bank(64 * i, "K" + std::to_string(i)))));
  fs::create_directories(root_ / "empty");
  ASSERT_EQ(library({"add", (root_ / "empty").string()}).status,
            0);  // the library exists, so the poll below can read it

  const pid_t pid = spawn({"library", "--library", db_path_, "add", tree()}, "/dev/null", "/dev/null");
  int64_t seen = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((seen = files_in(db_path_)) < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it was killed";
  const int64_t kept = files_in(db_path_);
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, kBanks) << "killed after the last file";

  Ran r = library({"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("library is whole: " + std::to_string(kept * 64) + " patches verified"), std::string::npos)
      << r.out;
  r = library({"add", tree()});
  EXPECT_EQ(r.status, 0) << r.out;
  const int64_t rest = kBanks - kept;
  EXPECT_NE(r.out.find("added " + std::to_string(rest) + (rest == 1 ? " file: " : " files: ") +
                       std::to_string(rest * 64) + " new patches"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("; " + std::to_string(kept) + (kept == 1 ? " file unchanged" : " files unchanged")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(library({"check"}).status, 0);
}

// Two adds started together on a library that does not exist yet: both must go through,
// whichever makes the file, and the library ends whole with both files in it.
TEST_F(LibraryCliTest, TwoAddsAtOnceOnANewLibraryBothSucceed) {
  const std::string a = file("a.vce", vce(make_patch(1, "First")));
  const std::string b = file("b.vce", vce(make_patch(2, "Second")));
  for (int round = 0; round < 40; ++round) {
    const std::string db = (root_ / ("race" + std::to_string(round)) / "library.db").string();
    const std::string o1 = (root_ / "o1").string(), o2 = (root_ / "o2").string(), e1 = (root_ / "e1").string(),
                      e2 = (root_ / "e2").string();
    const pid_t p1 = spawn({"library", "--library", db, "add", a}, o1, e1);
    const pid_t p2 = spawn({"library", "--library", db, "add", b}, o2, e2);
    int s1 = 0, s2 = 0;
    waitpid(p1, &s1, 0);
    waitpid(p2, &s2, 0);
    EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0) << "round " << round << ": " << slurp(e1);
    EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0) << "round " << round << ": " << slurp(e2);
    EXPECT_EQ(files_in(db), 2) << "round " << round;
  }
}

// A library the user may only read (mode 444), in a directory they may write and in one
// they may not (where SQLite cannot make the log's index beside it): every command that
// only reads works and leaves the directory as it was.
TEST_F(LibraryCliTest, ALibraryThatMayOnlyBeReadIsRead) {
  SKIP_UNLESS_AN_ORDINARY_USER_CAN_RUN_IT();
  const FileContents bank = make_bank(100, "Ro");
  file("ro.d50", formats::write_d50(image_of(bank)));
  const std::string lone = file("lone.vce", vce(bank.patches[3].bytes));
  const fs::path lib_dir = root_ / "lib";
  db_path_ = (lib_dir / "library.db").string();
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const fs::path out_dir = root_ / "out";
  fs::create_directories(out_dir);
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  fs::permissions(out_dir, fs::perms::all);
  const std::string whole = slurp(db_path_);
  for (const bool dir_writable : {true, false}) {
    SCOPED_TRACE(dir_writable ? "directory writable" : "directory read-only");
    fs::permissions(db_path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(lib_dir, dir_writable
                                 ? fs::perms::all
                                 : fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    Ran r = library({"stats"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("patches   64,"), std::string::npos) << r.out;
    r = library({"find", "ro 03"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(lone), std::string::npos) << r.out;
    r = library({"dupes"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    r = library({"check"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("library is whole: 64 patches verified"), std::string::npos) << r.out;
    const std::string out = (out_dir / "b.d50").string();
    r = library({"bank", out, "1"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(slurp(db_path_), whole);
    fs::permissions(lib_dir, fs::perms::all);
    // A reader may leave SQLite's log and its index, but no page in the log.
    std::error_code ec;
    const uintmax_t log = fs::file_size(db_path_ + "-wal", ec);
    EXPECT_TRUE(ec || log == 0) << log;
    fs::remove(db_path_ + "-wal", ec);
    fs::remove(db_path_ + "-shm", ec);
  }
}

// File names are bytes: --json gives each path as text where it is UTF-8, and where it is
// not its bytes in hex beside it, from which the file is found again; the text output
// prints the bytes as they are.
TEST_F(LibraryCliTest, FoundPathsComeBackAsTheBytesTheyAre) {
  struct Case {
    std::string name, json;  // the name's bytes; its JSON text
    bool exact;              // no path_bytes needed
  };
  const Case cases[] = {
      {"bad\xff\xfe.vce", R"(bad\ufffd\ufffd.vce)", false},
      {"caf\xc3\xa9.vce", "caf\xc3\xa9.vce", true},
      {"cut\xe2\x82.vce", R"(cut\ufffd\ufffd.vce)", false},
      {"sur\xed\xa0\x80.vce", R"(sur\ufffd\ufffd\ufffd.vce)", false},  // a surrogate's bytes
      {"q\"uo\\te.vce", R"(q\"uo\\te.vce)", true},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    file(cases[i].name, vce(make_patch(static_cast<uint32_t>(i), "Bytes " + std::to_string(i))));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const Ran json = library({"find", "--json", "bytes"});
  const Ran text = library({"find", "bytes"});
  EXPECT_EQ(json.status, 0);
  auto unhex = [](const std::string& h) {
    std::string b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return b;
  };
  for (const Case& c : cases) {
    const std::string path = tree() + "/" + c.name;
    const std::string at = "\"file\":\"" + tree() + "/" + c.json + "\"";
    const size_t found = json.out.find(at);
    ASSERT_NE(found, std::string::npos) << at << "\n" << json.out;
    const std::string after = json.out.substr(found + at.size(), 400);
    if (c.exact) {
      EXPECT_EQ(after.rfind(",\"patch\":", 0), 0u) << c.json << ": " << after;
    } else {
      const std::string key = ",\"path_bytes\":\"";
      ASSERT_EQ(after.rfind(key, 0), 0u) << c.json << ": " << after;
      const std::string restored = unhex(after.substr(key.size(), after.find('"', key.size()) - key.size()));
      EXPECT_EQ(restored, path) << c.json;
      EXPECT_TRUE(fs::exists(restored)) << c.json;
    }
    EXPECT_NE(text.out.find("  " + path + "\n"), std::string::npos) << c.json << "\n" << text.out;
  }
}

// A library on a disk that fills up during an add: the add says so plainly, and what was
// added before the disk was full is a whole library. Needs mount rights for its 192 KB
// tmpfs, and skips without them.
TEST_F(LibraryCliTest, ADiskThatFillsUpDuringAnAddIsNamedAndTheLibraryStaysWhole) {
  const fs::path small = root_ / "small";
  fs::create_directories(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=192k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(errno) << "): needs root or CAP_SYS_ADMIN";
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  for (int i = 0; i < 12; ++i)
    file("b" + std::to_string(10 + i) + ".d50",
         formats::write_d50(image_of(make_bank(64 * i, "Full" + std::to_string(i)))));
  const std::string lone = file("one/lone.vce", vce(make_patch(7, "Lone")));
  db_path_ = (small / "library.db").string();
  Ran r = library({"add", tree()});
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string full = "syxbox library: the library at " + db_path_ + ": no space left on the device\n";
  EXPECT_EQ(r.err, full) << r.out;
  r = library({"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Every last block taken by another file: the next add finds no room at all.
  {
    std::ofstream filler(small / "filler", std::ios::binary);
    const std::vector<char> block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  r = library({"add", lone});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, full) << r.out;
  // And a new library on that disk: nothing of it is left.
  const std::string kept = db_path_;
  db_path_ = (small / "new.db").string();
  r = library({"add", lone});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, "syxbox library: the library at " + db_path_ + ": no space left on the device\n") << r.out;
  for (const auto& e : fs::directory_iterator(small))
    EXPECT_TRUE(e.path().filename() == "filler" || e.path().string().rfind(kept, 0) == 0) << e.path();
  db_path_ = kept;
  fs::remove(small / "filler");
  r = library({"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Only add makes a library: every other command on one that does not exist says so, with
// status 1, and makes neither the file nor its directory.
TEST_F(LibraryCliTest, EveryCommandButAddOnNoLibrarySaysSoAndMakesNothing) {
  file("a.vce", vce(make_patch(1, "A")));
  db_path_ = (root_ / "none" / "deeper" / "library.db").string();
  const std::string out = (root_ / "out.d50").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"find", "a"},
                                                                                    {"find", "--json", "a"},
                                                                                    {"dupes"},
                                                                                    {"stats"},
                                                                                    {"check"},
                                                                                    {"bank", out, "1"},
                                                                                    {"remove", tree()},
                                                                                    {"prune"}}) {
    const Ran r = library(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "syxbox library: there is no library at " + db_path_ + " (syxbox library add makes one)\n")
        << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_FALSE(fs::exists(root_ / "none")) << args[0];
    EXPECT_FALSE(fs::exists(out)) << args[0];
  }
  EXPECT_EQ(library({"add", tree()}).status, 0);
  EXPECT_TRUE(fs::exists(db_path_));
}

// As grep: a find without a match is status 1, said on standard error (and an empty array
// with --json). Counts are in their plurals: one bank, one sound.
TEST_F(LibraryCliTest, AFindWithoutAMatchIsStatusOneAndCountsComeInTheirPlurals) {
  const FileContents bank = make_bank(100, "Pl");
  file("a.d50", formats::write_d50(image_of(bank)));
  Patch other = bank.patches[3].bytes;
  for (int i = 0; i < 5; ++i) other[syxbox::kNameOffset + i] = name_code("OTHER"[i]);
  file("b.vce", vce(other));
  Ran r = library({"add", tree()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("added 2 files: 65 new patches, 65 places; 0 files unchanged"), std::string::npos) << r.out;
  r = library({"add", (root_ / "tree/b.vce").string()});
  EXPECT_NE(r.out.find("added 0 files: 0 new patches, 0 places; 1 file unchanged"), std::string::npos) << r.out;

  r = library({"find", "nothing like it"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "syxbox library: no patch name holds nothing like it\n");
  r = library({"find", "--json", "zz*zz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_EQ(r.err, "syxbox library: no patch name holds zz*zz\n");
  EXPECT_EQ(library({"find", "other"}).status, 0);

  r = library({"stats"});
  EXPECT_NE(r.out.find("files     1 bank, 1 patch file\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("patches   65, 64 sounds, 1 sound under more than one name\n"), std::string::npos) << r.out;
  r = library({"dupes"});
  EXPECT_NE(r.out.find("one sound under 2 names:"), std::string::npos) << r.out;
}

// A tree as users keep it: banks of other makers beside the D-50's, other files, and
// things that are no files to read. Only a damaged D-50 file makes the add fail; the rest
// is counted or named as skipped.
TEST_F(LibraryCliTest, AMixedTreeAddsItsD50FilesAndNamesWhatItSkips) {
  SKIP_UNLESS_AN_ORDINARY_USER_CAN_RUN_IT();
  const FileContents bank = make_bank(100, "Mix");
  file("d50/good.d50", formats::write_d50(image_of(bank)));
  file("dx7/voices.syx", {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00, 0x01, 0x02, 0x03, 0x7A, 0xF7});  // another maker's bank
  file("other/empty.syx", {});
  file("notes.txt", {'h', 'i'});
  file("song.mid", {'M', 'T', 'h', 'd'});
  const std::string damaged = file("d50/damaged.d50", formats::Bytes(500, 0x41));
  fs::create_directories(root_ / "elsewhere");
  const formats::Bytes far = vce(make_patch(9, "Far"));
  std::ofstream(root_ / "elsewhere" / "far.vce", std::ios::binary)
      .write(reinterpret_cast<const char*>(far.data()), static_cast<std::streamsize>(far.size()));
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "tree" / "linked");
  fs::create_directory_symlink(root_ / "tree", root_ / "tree" / "d50" / "up");  // round and round
  fs::create_symlink("self.d50", root_ / "tree" / "self.d50");
  fs::create_symlink("gone.d50", root_ / "tree" / "dangling.d50");
  ASSERT_EQ(mkfifo((root_ / "tree" / "pipe.syx").c_str(), 0644), 0);
  fs::create_directories(root_ / "tree" / "locked");
  file("locked/hidden.d50", formats::write_d50(image_of(make_bank(900, "Locked"))));
  fs::permissions(root_ / "tree" / "locked", fs::perms::none);
  // Run as a user whom the locked directory stops; the library where they may write.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  fs::create_directories(root_ / "lib");
  fs::permissions(root_ / "lib", fs::perms::all);
  db_path_ = (root_ / "lib" / "library.db").string();

  Ran r = library({"add", tree()}, true);
  fs::permissions(root_ / "tree" / "locked", fs::perms::owner_all);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("added 2 files: 65 new patches, 65 places; 0 files unchanged\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 other files ignored (not .d50, .vce or .syx)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 files hold no D-50 data\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 file not added:\n  " + damaged + ": "), std::string::npos) << r.out;
  const std::string t = tree();
  for (const std::string& skipped :
       {t + "/pipe.syx: not a regular file (a FIFO)", t + "/d50/up: a link loop", t + "/self.d50: a link loop",
        t + "/dangling.d50: a link that leads nowhere", t + "/locked: cannot read the directory: Permission denied"})
    EXPECT_NE(r.out.find("  " + skipped + "\n"), std::string::npos) << skipped << "\n" << r.out;
  EXPECT_NE(r.out.find("5 paths skipped:\n  " + t + "/d50/up: "), std::string::npos) << r.out;  // in path order
  EXPECT_NE(library({"find", "far"}).out.find(t + "/linked/far.vce"), std::string::npos);

  // Without the damaged file the same tree adds with status 0.
  fs::remove(damaged);
  r = library({"add", tree()}, true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("2 files hold no D-50 data\n"), std::string::npos) << r.out;
}

// remove takes files and whole directories out, with the patches found nowhere else;
// prune takes out what is gone from the disk or changed, within the paths given.
TEST_F(LibraryCliTest, RemoveAndPruneKeepTheLibraryTrueToTheDisk) {
  const FileContents bank = make_bank(100, "Kept");
  const std::string a = file("a.d50", formats::write_d50(image_of(bank)));
  const std::string b = file("sub/b.vce", vce(make_patch(7, "Only B")));
  const std::string c = file("sub/c.vce", vce(bank.patches[2].bytes));  // also in the bank
  file("subway/d.vce", vce(make_patch(8, "Only D")));                   // a name that starts as sub's does
  ASSERT_EQ(library({"add", tree()}).status, 0);

  Ran r = library({"remove", tree() + "/sub"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "removed 2 files: 2 places, 1 patch found nowhere else\n");
  EXPECT_EQ(library({"find", "only b"}).status, 1);
  EXPECT_EQ(library({"find", "only d"}).status, 0);
  r = library({"find", "kept 02"});
  EXPECT_NE(r.out.find(a + " #3"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(c), std::string::npos) << r.out;
  r = library({"remove", tree() + "/sub", b});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("  " + tree() + "/sub: not in the library\n"), std::string::npos) << r.out;
  EXPECT_EQ(library({"remove"}).status, 2);

  ASSERT_EQ(library({"add", tree()}).status, 0);
  fs::remove(b);
  file("a.d50", formats::write_d50(image_of(make_bank(500, "New"))));
  r = library({"prune", tree() + "/subway"});
  EXPECT_EQ(r.out, "removed 0 files: 0 places, 0 patches found nowhere else (0 gone, 0 changed)\n");
  r = library({"prune"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "removed 2 files: 65 places, 64 patches found nowhere else (1 gone, 1 changed)\n");
  EXPECT_EQ(library({"find", "kept"}).out, library({"find", "kept 02"}).out) << "only the patch c gives is left";
  EXPECT_EQ(library({"check"}).status, 0);
  r = library({"add", tree()});
  EXPECT_NE(r.out.find("added 1 file: 64 new patches, 64 places; 2 files unchanged"), std::string::npos) << r.out;
}

// The configuration directory the binary reads, for one test.
struct ConfigHome {
  explicit ConfigHome(const fs::path& dir) { setenv("XDG_CONFIG_HOME", dir.c_str(), 1); }
  ~ConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
};

std::vector<std::string> names_found(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 8 && line[0] == ' ' && line[5] != ' ') names.push_back(line.substr(8, line.find("  ", 8) - 8));
  return names;
}

TEST_F(LibraryCliTest, AutotagNeverUndoesWhatTheUserTaggedAndFindsByTagFavouriteAndHidden) {
  const ConfigHome config(root_ / "config");
  file("pad.vce", vce(make_patch(1, "Warm Pad")));
  file("lead.vce", vce(make_patch(2, "Solo Lead")));
  file("bass.vce", vce(make_patch(3, "Deep Bass")));
  file("str.vce", vce(make_patch(4, "Slow Strings")));
  file("none.vce", vce(make_patch(5, "Plain")));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  auto id = [&](const char* name) { return std::to_string(id_of(library({"find", name}).out)); };

  Ran r = library({"autotag"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("autotag by the built-in rules:"), std::string::npos) << r.out;
  EXPECT_EQ(names_found(library({"find", "--tag", "pad"}).out), std::vector<std::string>{"Warm Pad"});
  EXPECT_EQ(names_found(library({"find", "--tag=STRINGS"}).out), std::vector<std::string>{"Slow Strings"});

  // The user's own word stands against the rules: a tag taken off, a tag put on.
  ASSERT_EQ(library({"untag", id("warm"), "pad"}).status, 0);
  ASSERT_EQ(library({"tag", id("deep"), id("solo"), "pad"}).status, 0);
  ASSERT_EQ(library({"autotag"}).status, 0);
  EXPECT_EQ(names_found(library({"find", "--tag", "pad"}).out), (std::vector<std::string>{"Deep Bass", "Solo Lead"}));
  EXPECT_EQ(names_found(library({"find", "--tag", "pad", "--tag", "bass"}).out), std::vector<std::string>{"Deep Bass"});
  EXPECT_EQ(names_found(library({"find", "--tag", "pad", "s?lo"}).out), std::vector<std::string>{"Solo Lead"});

  ASSERT_EQ(library({"fav", id("plain")}).status, 0);
  const std::string deep = id("deep");
  ASSERT_EQ(library({"hide", deep}).status, 0);
  EXPECT_EQ(names_found(library({"find", "--fav"}).out), std::vector<std::string>{"Plain"});
  EXPECT_EQ(names_found(library({"find", "--tag", "pad"}).out), std::vector<std::string>{"Solo Lead"});
  EXPECT_EQ(library({"find", "deep"}).status, 1) << "hidden";
  r = library({"find", "--hidden", "deep"});
  EXPECT_NE(r.out.find("  [hidden bass pad]\n"), std::string::npos) << r.out;
  r = library({"find", "--json", "plain"});
  EXPECT_NE(r.out.find("\"tags\":[],\"fav\":true,\"hidden\":false"), std::string::npos) << r.out;
  ASSERT_EQ(library({"unhide", deep}).status, 0);
  EXPECT_EQ(library({"find", "deep"}).status, 0);
  ASSERT_EQ(library({"unfav", id("plain")}).status, 0);
  EXPECT_EQ(library({"find", "--fav"}).status, 1);

  // An id that is no patch changes nothing; a tag that is none is a usage error.
  r = library({"tag", id("plain"), "999", "keys"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no patch with id 999: nothing changed"), std::string::npos) << r.err;
  EXPECT_EQ(library({"find", "--tag", "keys"}).status, 1);
  EXPECT_EQ(library({"tag", id("plain"), "two words"}).status, 2);
  EXPECT_EQ(library({"tag", "keys"}).status, 2);

  // The rules written out once to edit, never over the user's file.
  const fs::path rules = root_ / "config/syxbox/autotag.rules";
  r = library({"autotag", "--write-rules"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(rules.string()).find("\npad "), std::string::npos);
  std::ofstream(rules) << "# mine\nchoir  warm pl?in\n";
  EXPECT_EQ(library({"autotag", "--write-rules"}).status, 1);
  EXPECT_EQ(slurp(rules.string()), "# mine\nchoir  warm pl?in\n");
  r = library({"autotag"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("autotag by " + rules.string() + ":\n  choir                    2 patches\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(library({"find", "--tag", "strings"}).status, 1) << "what the old rules gave is gone";
  EXPECT_EQ(names_found(library({"find", "--tag", "pad"}).out), (std::vector<std::string>{"Deep Bass", "Solo Lead"}))
      << "the user's stay";

  std::ofstream(rules) << "choir warm\nno_such!tag x\n";
  r = library({"autotag"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(rules.string() + ": line 2: no_such!tag is not a tag"), std::string::npos) << r.err;
  EXPECT_EQ(names_found(library({"find", "--tag", "choir"}).out).size(), 2u) << "no tag changed";
  r = library({"tags"});
  EXPECT_NE(r.out.find("choir                    2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("organ                    0\n"), std::string::npos) << r.out;
}

TEST_F(LibraryCliTest, ExportWritesTheChosenPatchesAndNeverOverAFileOfTheLibrary) {
  const Patch a = make_patch(11, "Alpha Beta"), b = make_patch(12, "Gamma");
  file("a.vce", vce(a));
  file("b.vce", vce(b));
  file("c.vce", vce(make_patch(13, "Other")));
  const std::string bank_path = file("base.syx", formats::write_syx(image_of(make_bank(100, "Base"))));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const std::string ia = std::to_string(id_of(library({"find", "alpha"}).out));
  const std::string ib = std::to_string(id_of(library({"find", "gamma"}).out));
  ASSERT_EQ(library({"tag", ib, ia, "pick"}).status, 0);
  ASSERT_EQ(library({"hide", ia}).status, 0);  // still exported: it was asked for by its tag

  const fs::path dir = root_ / "out/picked";
  Ran r = library({"export", dir.string(), "--tag", "pick"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"001 Alpha Beta.vce", "002 Gamma.vce"}));
  EXPECT_EQ(formats::patch_of(formats::read_vce(bytes_of((dir / names[0]).string())).patch), a);
  EXPECT_EQ(formats::patch_of(formats::read_vce(bytes_of((dir / names[1]).string())).patch), b);

  // One .syx: a temporary-area dump a patch, in the order given.
  const std::string syx = (root_ / "two.syx").string();
  ASSERT_EQ(library({"export", syx, ib, ia}).status, 0);
  const formats::Bytes both = bytes_of(syx);
  ASSERT_EQ(both.size() % 2, 0u);
  const size_t half = both.size() / 2;
  EXPECT_EQ(formats::patch_of(formats::read_syx({both.data(), half}).patch), b);
  EXPECT_EQ(formats::patch_of(formats::read_syx({both.data() + half, half}).patch), a);
  // Added to the library, it gives each of its patches; then it is the library's.
  ASSERT_EQ(library({"add", syx}).status, 0);
  EXPECT_NE(library({"find", "gamma"}).out.find(syx + "#1"), std::string::npos);
  EXPECT_NE(library({"find", "--hidden", "alpha"}).out.find(syx + "#2"), std::string::npos);
  EXPECT_EQ(library({"export", syx, ib}).status, 1);

  // The bank of a tag.
  const std::string bank = (root_ / "picked.d50").string();
  ASSERT_EQ(library({"bank", bank, "--tag", "pick"}).status, 0);
  const formats::Contents c = formats::read_d50(bytes_of(bank));
  EXPECT_EQ(formats::patch_of(c.bank, 0), a);
  EXPECT_EQ(formats::patch_of(c.bank, 1), b);

  const formats::Bytes before = bytes_of(bank_path);
  r = library({"export", bank_path, ia});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(bank_path + " is a file of the library"), std::string::npos) << r.err;
  EXPECT_EQ(bytes_of(bank_path), before);
  ASSERT_EQ(library({"add", dir.string()}).status, 0);
  EXPECT_EQ(library({"export", dir.string(), "--tag", "pick"}).status, 1) << "its files are the library's now";

  EXPECT_EQ(library({"export", syx, "--tag", "pick", ia}).status, 2);
  EXPECT_EQ(library({"export", syx}).status, 2);
  EXPECT_EQ(library({"export", (root_ / "x.vce").string(), ia}).status, 2);
  EXPECT_EQ(library({"export", syx, "--tag", "nothing"}).status, 1);
}

TEST_F(LibraryCliTest, TonesNamesEachPatchThatUsesATone) {
  const Patch a = make_patch(60, "Source");
  Patch b = make_patch(61, "Borrower");
  std::copy(a.begin() + 192, a.begin() + 384, b.begin());  // a's lower tone as b's upper
  file("a.vce", vce(a));
  const std::string pb = file("b.vce", vce(b));
  file("c.vce", vce(make_patch(62, "Alone")));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const std::string ia = std::to_string(id_of(library({"find", "source"}).out));
  Ran r = library({"tones", ia});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\": in no other patch\n"), std::string::npos) << r.out;  // the upper
  EXPECT_NE(r.out.find(": in 1 other place\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Borrower            " + pb + "  (its upper tone)\n"), std::string::npos) << r.out;
  r = library({"tones", std::to_string(id_of(library({"find", "alone"}).out))});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(library({"tones", "999"}).status, 1);
  EXPECT_EQ(library({"tones"}).status, 2);
  r = library({"dupes", "--tones"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, "one tone \""), 1u) << r.out;
  EXPECT_NE(r.out.find("Source"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(its lower tone)"), std::string::npos) << r.out;
  EXPECT_EQ(library({"dupes", "--tone"}).status, 2);
}

TEST_F(LibraryCliTest, FindWhereGivesExactlyThePatchesWithTheChosenValues) {
  // Bytes chosen here: the upper tone's structure (shown 1-7, stored 0-6), the reverb type
  // (shown 1-32), the key mode (WHOLE, DUAL, SPLIT, ...).
  constexpr int kStructure = 128 + 10, kReverb = 384 + 30, kKeyMode = 384 + 18;
  struct Made {
    const char* name;
    int structure, reverb, keymode;
    bool hit;  // upper.common.structure=3 patch.reverb.type>=17
  };
  const Made made[] = {
      {"Hit One", 2, 16, 0, true},      {"Miss Structure", 1, 16, 0, false}, {"Hit Two", 2, 20, 2, true},
      {"Miss Reverb", 2, 15, 2, false}, {"Miss Both", 0, 30, 0, false},      {"Hit Three", 2, 31, 2, true},
  };
  uint32_t seed = 80;
  for (const Made& m : made) {
    Patch p = make_patch(seed++, m.name);
    p[kStructure] = static_cast<uint8_t>(m.structure);
    p[kReverb] = static_cast<uint8_t>(m.reverb);
    p[kKeyMode] = static_cast<uint8_t>(m.keymode);
    file(std::string(m.name) + ".vce", vce(p));
  }
  ASSERT_EQ(library({"add", tree()}).status, 0);
  std::vector<std::string> hits;
  for (const Made& m : made)
    if (m.hit) hits.push_back(m.name);
  std::sort(hits.begin(), hits.end());
  auto sorted_names = [](const std::string& out) {
    auto n = names_found(out);
    std::sort(n.begin(), n.end());
    return n;
  };
  Ran r = library({"find", "--where", "upper.common.structure=3 patch.reverb.type>=17"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sorted_names(r.out), hits) << r.out;
  EXPECT_EQ(sorted_names(library({"find", "--where=patch.keymode=split", "hit"}).out),
            (std::vector<std::string>{"Hit Three", "Hit Two"}));
  EXPECT_EQ(sorted_names(library({"find", "--where", "patch.keymode!=SPLIT upper.common.structure<3"}).out),
            (std::vector<std::string>{"Miss Both", "Miss Structure"}));
  const std::string two = std::to_string(id_of(library({"find", "hit two"}).out));
  ASSERT_EQ(library({"tag", two, "pad"}).status, 0);
  EXPECT_EQ(names_found(library({"find", "--tag", "pad", "--where", "patch.reverb.type>17"}).out),
            std::vector<std::string>{"Hit Two"});
  EXPECT_EQ(library({"find", "--tag", "pad", "--where", "patch.reverb.type>30"}).status, 1);
  // The first page, and how many more.
  r = library({"find", "--limit", "2", "--where", "upper.common.structure=3 patch.reverb.type>=17"});
  EXPECT_EQ(names_found(r.out).size(), 2u) << r.out;
  EXPECT_NE(r.out.find("1 more (--limit 3 shows them all)\n"), std::string::npos) << r.out;
  r = library({"find", "--limit=1", "Miss"});
  EXPECT_NE(r.out.find("2 more (--limit 3"), std::string::npos) << r.out;

  r = library({"find", "--where", "upper.common.structure=8"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("upper.common.structure: 8 is not one of 1 to 7"), std::string::npos) << r.err;
  EXPECT_EQ(library({"find", "--where", "upper.common.nothing=1"}).status, 2);
  EXPECT_EQ(library({"find", "--where", "patch.reverb.type"}).status, 2);
  EXPECT_EQ(library({"find", "--limit", "0", "hit"}).status, 2);
}

TEST_F(LibraryCliTest, HelpUsageAndPathsThatAreNoFiles) {
  Ran r = library({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word :
       {"add PATH", "remove PATH", "prune [PATH", "find [--json] TEXT", "dupes [--tones]", "tones ID",
        "bank [--base BANK] OUT (ID", "stats", "tag ID... TAG", "autotag", "export OUT", "check", "--library FILE"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  mkfifo((root_ / "pipe.d50").c_str(), 0600);  // would be read for ever
  r = library({"add", (root_ / "pipe.d50").string(), (root_ / "none.vce").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("pipe.d50: not a regular file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("none.vce: no such file or directory"), std::string::npos) << r.out;
  EXPECT_EQ(library({"frobnicate"}).status, 2);
  EXPECT_EQ(library({"find"}).status, 2);
  EXPECT_EQ(library({"add"}).status, 2);
}

}  // namespace
}  // namespace library_test

namespace library_test {
namespace {

// A value above its parameter's maximum is damage the checksums cannot see: check names it.
TEST_F(LibraryCliTest, CheckNamesEachValueAboveItsMaximumAndFails) {
  Patch p = make_patch(5, "Damaged");
  p[4 * 64 + 35] = 101;  // lower partial 2, TVA level (0-100)
  file("one.vce", vce(p));
  file("good.vce", vce(make_patch(6, "Whole")));
  ASSERT_EQ(library({"add", tree()}).status, 0);
  const Ran r = library({"check"});
  EXPECT_EQ(r.status, 1);
  const size_t at = r.out.find(" lower.p2.tva.level 101 > 100\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("patch ", at), r.out.rfind('\n', at) + 1) << r.out;
  EXPECT_EQ(count(r.out, " > "), 1u) << r.out;
  EXPECT_NE(r.err.find("1 problem found"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace library_test

namespace library_test {
namespace {

// The add counts the patches holding a value above its maximum, and takes them as they are.
TEST_F(LibraryCliTest, AddCountsThePatchesHoldingValuesPastTheirRangeAndKeepsThem) {
  Patch one = make_patch(5, "One");
  one[0 * 64 + 35] = 101;  // upper partial 1, TVA level (0-100)
  Patch two = make_patch(6, "Two");
  two[3 * 64 + 35] = 101;  // lower partials 1 and 2, TVA level
  two[4 * 64 + 35] = 127;
  const std::string p_one = file("one.vce", vce(one));
  const std::string p_good = file("good.vce", vce(make_patch(7, "Whole")));
  Ran r = library({"add", p_one, p_good});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n1 patch holds values past their range (library check names them)\n"), std::string::npos)
      << r.out;
  r = library({"add", file("two.vce", vce(two)), file("again.vce", vce(one))});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n2 patches hold values past their range (library check names them)\n"), std::string::npos)
      << r.out;
  r = library({"add", p_good});  // unchanged: nothing added, nothing told
  EXPECT_EQ(r.out.find("past their range"), std::string::npos) << r.out;
  r = library({"check"});
  EXPECT_EQ(count(r.out, " > "), 3u) << r.out;  // every value as it came
  EXPECT_NE(r.out.find(" lower.p2.tva.level 127 > 100\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace library_test
