// A library add with SQLite's own file calls failing one at a time, as SQLite tests its I/O:
// a shim in front of the default VFS fails the Nth open, read, write, truncate, sync or
// delete. After each, the user was told, and the library opens and checks whole with the
// file added or without it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "app/app_fixture.h"
#include "app/library_fixture.h"
#include "formats/formats.h"

namespace {

namespace fs = std::filesystem;
using app_test::Result;
using namespace library_test;

// A .d50 file of that bank, every parameter within its range.
std::vector<uint8_t> d50_of(const FileContents& bank) {
  BankArea area{};
  for (const auto& p : bank.patches) put_patch(area, p.number, p.bytes);
  put_tail(area, *bank.bank_tail);
  syxbox::formats::BankImage image;
  const Image built = image_of_area(area);
  std::copy(built.begin(), built.end(), image.bytes.begin());
  return syxbox::formats::write_d50(image);
}

// The default VFS with its Nth call failing (fail_at 0: none).
class FailingVfs {
 public:
  FailingVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "failing";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = open;
    vfs_.xDelete = remove;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingVfs() { sqlite3_vfs_register(real_, 1), sqlite3_vfs_unregister(&vfs_); }
  FailingVfs(const FailingVfs&) = delete;
  FailingVfs& operator=(const FailingVfs&) = delete;

  static inline long long calls = 0, fail_at = 0;

 private:
  // Ours, then the real file's own: each file keeps the methods it was opened with (files
  // of different kinds have different ones).
  struct File {
    sqlite3_file base;
    const sqlite3_io_methods* methods;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static bool fails() { return ++calls == fail_at; }
  static sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }
  static const sqlite3_io_methods* real_of(sqlite3_file* f) { return reinterpret_cast<File*>(f)->methods; }

  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    f->pMethods = nullptr;
    if (fails()) return SQLITE_CANTOPEN;
    sqlite3_file* r = inner(f);
    const int rc = real_->xOpen(real_, name, r, flags, out_flags);
    if (rc == SQLITE_OK && r->pMethods) {
      reinterpret_cast<File*>(f)->methods = r->pMethods;
      f->pMethods = r->pMethods->iVersion >= 3 ? &methods_ : &version1_;
    }
    return rc;
  }
  static int remove(sqlite3_vfs*, const char* name, int sync_dir) {
    return fails() ? SQLITE_IOERR_DELETE : real_->xDelete(real_, name, sync_dir);
  }

  static inline sqlite3_vfs* real_ = nullptr;
  static sqlite3_io_methods make_methods();
  static inline sqlite3_io_methods methods_ = make_methods();
  static inline sqlite3_io_methods version1_ = [] {
    sqlite3_io_methods m = make_methods();
    m.iVersion = 1;
    m.xShmMap = nullptr;
    m.xShmLock = nullptr;
    m.xShmBarrier = nullptr;
    m.xShmUnmap = nullptr;
    m.xFetch = nullptr;
    m.xUnfetch = nullptr;
    return m;
  }();
  sqlite3_vfs vfs_{};
};

// Each call passed through to the file's own methods; the reads, writes, truncations and
// syncs counted, and failing at their turn.
sqlite3_io_methods FailingVfs::make_methods() {
  sqlite3_io_methods m{};
  m.iVersion = 3;
  m.xClose = [](sqlite3_file* x) { return real_of(x)->xClose(inner(x)); };
  m.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 at) {
    return fails() ? SQLITE_IOERR_READ : real_of(x)->xRead(inner(x), b, n, at);
  };
  m.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 at) {
    return fails() ? SQLITE_IOERR_WRITE : real_of(x)->xWrite(inner(x), b, n, at);
  };
  m.xTruncate = [](sqlite3_file* x, sqlite3_int64 n) {
    return fails() ? SQLITE_IOERR_TRUNCATE : real_of(x)->xTruncate(inner(x), n);
  };
  m.xSync = [](sqlite3_file* x, int how) { return fails() ? SQLITE_IOERR_FSYNC : real_of(x)->xSync(inner(x), how); };
  m.xFileSize = [](sqlite3_file* x, sqlite3_int64* n) { return real_of(x)->xFileSize(inner(x), n); };
  m.xLock = [](sqlite3_file* x, int l) { return real_of(x)->xLock(inner(x), l); };
  m.xUnlock = [](sqlite3_file* x, int l) { return real_of(x)->xUnlock(inner(x), l); };
  m.xCheckReservedLock = [](sqlite3_file* x, int* out) { return real_of(x)->xCheckReservedLock(inner(x), out); };
  m.xFileControl = [](sqlite3_file* x, int op, void* arg) { return real_of(x)->xFileControl(inner(x), op, arg); };
  m.xSectorSize = [](sqlite3_file* x) { return real_of(x)->xSectorSize(inner(x)); };
  m.xDeviceCharacteristics = [](sqlite3_file* x) { return real_of(x)->xDeviceCharacteristics(inner(x)); };
  m.xShmMap = [](sqlite3_file* x, int page, int size, int extend, void volatile** p) {
    return real_of(x)->xShmMap(inner(x), page, size, extend, p);
  };
  m.xShmLock = [](sqlite3_file* x, int at, int n, int flags) { return real_of(x)->xShmLock(inner(x), at, n, flags); };
  m.xShmBarrier = [](sqlite3_file* x) { real_of(x)->xShmBarrier(inner(x)); };
  m.xShmUnmap = [](sqlite3_file* x, int del) { return real_of(x)->xShmUnmap(inner(x), del); };
  m.xFetch = [](sqlite3_file* x, sqlite3_int64 at, int n, void** p) { return real_of(x)->xFetch(inner(x), at, n, p); };
  m.xUnfetch = [](sqlite3_file* x, sqlite3_int64 at, void* p) { return real_of(x)->xUnfetch(inner(x), at, p); };
  return m;
}

class LibraryFaults : public app_test::CommandLineTest {
 protected:
  Result library(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"library", "--library", "lib.db"};
    all.insert(all.end(), args.begin(), args.end());
    return run(all);
  }
};

TEST_F(LibraryFaults, EachFileCallOfAnAddFailingInItsTurnLeavesAWholeLibraryAndTells) {
  fs::create_directories("first");
  fs::create_directories("second");
  write_file("first/a.d50", d50_of(make_bank(100, "First")));
  write_file("second/b.d50", d50_of(make_bank(200, "Second")));
  ASSERT_EQ(library({"add", "first"}).status, 0);
  fs::copy_file("lib.db", "base.db");
  auto fresh_base = [] {
    for (const char* f : {"lib.db", "lib.db-wal", "lib.db-shm", "lib.db-journal"}) fs::remove(f);
    fs::copy_file("base.db", "lib.db");
  };
  FailingVfs vfs;
  fresh_base();
  FailingVfs::calls = FailingVfs::fail_at = 0;
  Result r = library({"add", "second"});
  ASSERT_EQ(r.status, 0) << r.err;
  const long long total = FailingVfs::calls;
  ASSERT_GT(total, 10);
  for (long long n = 1; n <= total; ++n) {
    SCOPED_TRACE(testing::Message() << "call " << n << " of " << total << " failing");
    fresh_base();
    FailingVfs::calls = 0;
    FailingVfs::fail_at = n;
    r = library({"add", "second"});
    FailingVfs::fail_at = 0;
    if (r.status != 0) {
      EXPECT_NE(r.err, "") << "a failed add without a word";
    }
    const Result c = library({"check"});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    const bool without = c.out.find("64 patches verified") != std::string::npos;
    const bool with = c.out.find("128 patches verified") != std::string::npos;
    EXPECT_TRUE(without || with) << c.out;
    if (r.status == 0) {
      EXPECT_TRUE(with) << "an add told good that did not add";
    }
  }
}

}  // namespace
