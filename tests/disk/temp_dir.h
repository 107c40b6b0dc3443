// A fresh temporary directory made current for one test, and the old current directory
// given back afterwards whatever the test did. The DOS services called with no machine
// use the fixture's files, where a test puts in its faults.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "rig/faulty_files.h"

namespace disk_test {

namespace fs = std::filesystem;

// A disk that fills up: while it lives, no file of this process grows past `bytes`, for
// root too (permissions would not stop root's writes).
class DiskFull {
 public:
  explicit DiskFull(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~DiskFull() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// Bytes of no format, the same on every run.
inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

// Makes the file `size` bytes long with a hole, so a huge file takes no disk.
inline bool extend_sparse(const std::string& name, off_t size) { return truncate(name.c_str(), size) == 0; }

inline std::vector<uint8_t> read_whole_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "syxbox-disk-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::current_path(root_);
    machine::use_files(&files_);  // for the services called with no machine
  }
  void TearDown() override {
    machine::use_files(nullptr);
    std::error_code ec;
    fs::current_path(old_, ec);
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  static void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> read_file(const std::string& name) { return read_whole_file(name); }
  static void touch(const std::string& name) { write_file(name, {}); }
  static void make_dir(const std::string& name) { fs::create_directories(name); }
  // Files left in the directory, hidden ones included (a temporary file left behind shows).
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::current_path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path old_;
  fs::path root_;
  rig::FaultyFiles files_;  // the host's, faults put in by the test
};

}  // namespace disk_test
