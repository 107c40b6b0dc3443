// The files port over the host's own file system.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "machine/ports.h"

namespace host {

class PosixFiles : public machine::Files {
 public:
  PosixFiles() = default;
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  Kind kind(const std::string& path, bool follow) override;
  bool read_link(const std::string& path, std::string& target) override;
  bool list(const std::string& directory, std::vector<std::string>& names) override;
  bool may_write(const std::string& path) override;
  Handle open_read(const std::string& path) override;
  Handle create_temporary(const std::string& directory, const std::string& like, std::string& name) override;
  int read_byte(Handle file) override;
  bool write_byte(Handle file, uint8_t value) override;
  long long size(Handle file) override;
  bool sync(Handle file) override;
  bool close(Handle file) override;
  bool rename(const std::string& from, const std::string& to) override;
  void remove(const std::string& path) override;
  void sync_directory(const std::string& directory) override;
  bool current_directory(std::string& path) override;
  bool change_directory(const std::string& path) override;
  bool make_directory(const std::string& path) override;

 private:
  Handle keep(std::FILE* stream);
  std::FILE* stream_of(Handle file) const;
  std::vector<std::FILE*> streams_;
};

}  // namespace host
