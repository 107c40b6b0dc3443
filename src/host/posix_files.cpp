#include "host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

// The mode for a new file that has no old one: the usual one.
mode_t default_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PosixFiles::~PosixFiles() {
  for (std::FILE* f : streams_)
    if (f) std::fclose(f);
}

machine::Files::Handle PosixFiles::keep(std::FILE* stream) {
  for (size_t i = 0; i < streams_.size(); ++i) {
    if (!streams_[i]) {
      streams_[i] = stream;
      return static_cast<Handle>(i);
    }
  }
  streams_.push_back(stream);
  return static_cast<Handle>(streams_.size() - 1);
}

std::FILE* PosixFiles::stream_of(Handle file) const {
  if (file < 0 || static_cast<size_t>(file) >= streams_.size()) return nullptr;
  return streams_[static_cast<size_t>(file)];
}

machine::Files::Kind PosixFiles::kind(const std::string& path, bool follow) {
  struct stat st {};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Directory;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

bool PosixFiles::read_link(const std::string& path, std::string& target) {
  char link[4096];
  const ssize_t n = readlink(path.c_str(), link, sizeof link);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return false;
  target.assign(link, static_cast<size_t>(n));
  return true;
}

bool PosixFiles::list(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(directory.empty() ? "." : directory.c_str());
  if (!d) return false;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return true;
}

bool PosixFiles::may_write(const std::string& path) {
  const int probe = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return false;
  ::close(probe);
  return true;
}

machine::Files::Handle PosixFiles::open_read(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  return f ? keep(f) : kNoHandle;
}

machine::Files::Handle PosixFiles::create_temporary(const std::string& directory, const std::string& like,
                                                    std::string& name) {
  std::string pattern = directory + ".syxbox-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return kNoHandle;
  struct stat st {};
  if (!like.empty() && stat(like.c_str(), &st) == 0) {
    // The new file takes the old one's owner and mode; an owner it may not give is kept.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, default_mode());
  }
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    unlink(pattern.c_str());
    return kNoHandle;
  }
  name = pattern;
  return keep(f);
}

int PosixFiles::read_byte(Handle file) {
  std::FILE* f = stream_of(file);
  if (!f) return -1;
  const int c = std::fgetc(f);
  return c == EOF ? -1 : c;
}

bool PosixFiles::write_byte(Handle file, uint8_t value) {
  std::FILE* f = stream_of(file);
  return f && std::fputc(value, f) != EOF;
}

long long PosixFiles::size(Handle file) {
  std::FILE* f = stream_of(file);
  struct stat st {};
  if (!f || fstat(fileno(f), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool PosixFiles::sync(Handle file) {
  std::FILE* f = stream_of(file);
  return f && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
}

bool PosixFiles::close(Handle file) {
  std::FILE* f = stream_of(file);
  if (!f) return false;
  streams_[static_cast<size_t>(file)] = nullptr;
  return std::fclose(f) == 0;
}

bool PosixFiles::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void PosixFiles::remove(const std::string& path) { unlink(path.c_str()); }

void PosixFiles::sync_directory(const std::string& directory) {
  const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

bool PosixFiles::current_directory(std::string& path) {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  path = buffer.data();
  return true;
}

bool PosixFiles::change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool PosixFiles::make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

}  // namespace host
