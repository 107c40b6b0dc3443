// The host's files with faults put in on cue, so that a disk that fills, a permission
// refused or a failing flush are tested as any user, root included.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/posix_files.h"

namespace rig {

class FaultyFiles : public host::PosixFiles {
 public:
  // Bytes the disk still takes; the write of the one past them fails. -1: no end.
  long long space_bytes = -1;
  // No file may be made or opened for writing, as in a read-only directory.
  bool refuse_writes = false;
  bool fail_sync = false;
  bool fail_rename = false;
  bool fail_close = false;
  // The calls that end a save, in order: what makes it durable is seen, not only its outcome.
  std::vector<std::string> steps;
  // The I/O calls counted (opening, reading, writing, syncing, closing, renaming a file) and
  // the one of them that fails, 1 the first; 0: none. A directory's sync cannot fail.
  long long io_calls = 0;
  long long fail_io_call = 0;
  void make_read_only(const std::string& file) { read_only_.insert(where(file)); }
  void make_unreadable(const std::string& directory) { unreadable_.insert(where(directory)); }
  void clear_faults() {
    space_bytes = -1;
    refuse_writes = fail_sync = fail_rename = fail_close = false;
    io_calls = fail_io_call = 0;
    read_only_.clear();
    unreadable_.clear();
  }

  bool list(const std::string& directory, std::vector<std::string>& names) override {
    if (unreadable_.count(where(directory.empty() ? "." : directory))) return false;
    return PosixFiles::list(directory, names);
  }
  bool may_write(const std::string& path) override {
    return !refuse_writes && !read_only_.count(where(path)) && PosixFiles::may_write(path);
  }
  Handle open_read(const std::string& path) override { return fails() ? kNoHandle : PosixFiles::open_read(path); }
  int read_byte(Handle file) override { return fails() ? -1 : PosixFiles::read_byte(file); }
  Handle create_temporary(const std::string& directory, const std::string& like, std::string& name) override {
    return refuse_writes || fails() ? kNoHandle : PosixFiles::create_temporary(directory, like, name);
  }
  bool write_byte(Handle file, uint8_t value) override {
    if (space_bytes == 0 || fails()) return false;
    if (space_bytes > 0) --space_bytes;
    return PosixFiles::write_byte(file, value);
  }
  bool sync(Handle file) override {
    steps.push_back("sync");
    const bool failing = fails();
    return PosixFiles::sync(file) && !fail_sync && !failing;
  }
  bool close(Handle file) override {
    steps.push_back("close");
    const bool failing = fails();
    return PosixFiles::close(file) && !fail_close && !failing;
  }
  bool rename(const std::string& from, const std::string& to) override {
    steps.push_back("rename");
    return !fail_rename && !fails() && PosixFiles::rename(from, to);
  }
  void sync_directory(const std::string& directory) override {
    steps.push_back("sync directory " + directory);
    PosixFiles::sync_directory(directory);
  }
  bool make_directory(const std::string& path) override { return !refuse_writes && PosixFiles::make_directory(path); }

 private:
  bool fails() { return ++io_calls == fail_io_call; }
  static std::filesystem::path where(const std::string& path) {
    std::error_code ec;
    return std::filesystem::weakly_canonical(path, ec);
  }
  std::set<std::filesystem::path> read_only_, unreadable_;
};

}  // namespace rig
