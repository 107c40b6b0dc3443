#include "cli/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/file_save.h"

namespace cli {

namespace {

bool fail(std::string& why) {
  why = std::strerror(errno);
  return false;
}

}  // namespace

bool read_whole_file(const std::string& path, syxbox::formats::Bytes& out, long long& size, std::string& why,
                     long long limit) {
  // Not blocking on the open: a FIFO without a writer would wait there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(why);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISREG(st.st_mode) ? std::strerror(errno) : "not a regular file";
    ::close(fd);
    return false;
  }
  size = static_cast<long long>(st.st_size);
  out.clear();
  uint8_t buf[65536];
  while (static_cast<long long>(out.size()) <= limit) {
    const size_t want =
        static_cast<size_t>(std::min<long long>(sizeof buf, limit + 1 - static_cast<long long>(out.size())));
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(why);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  // A file that grew meanwhile is judged by what was read.
  if (size < static_cast<long long>(out.size())) size = static_cast<long long>(out.size());
  return true;
}

bool read_bank_or_patch_file(const std::string& path, syxbox::formats::Bytes& out, long long& size, std::string& why) {
  namespace fm = syxbox::formats;
  const size_t slash = path.rfind('/');
  const fm::Format format = fm::format_of(slash == std::string::npos ? path : path.substr(slash + 1));
  return read_whole_file(path, out, size, why, fm::file_limit(format));
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// Why a step failed: the system's words when it gave them, else the step's own.
std::string reason(const char* step) { return errno != 0 ? std::string(std::strerror(errno)) : std::string(step); }

bool begin_save(machine::FileSave& save, machine::Files& files, const std::string& path, std::string& why) {
  if (save.begin(files, path)) return true;
  switch (save.refusal) {
    case machine::FileSave::Refusal::NotAFile: why = "not a regular file"; break;
    case machine::FileSave::Refusal::MayNotWrite: why = "it may not be written"; break;
    default: {
      const std::string dir = machine::directory_of(save.target);
      why = "no file may be made in " + (dir.empty() ? std::string("this directory") : dir);
    }
  }
  return false;
}

}  // namespace

bool write_file_atomically(machine::Files& files, const std::string& path, const syxbox::formats::Bytes& bytes,
                           std::string& why) {
  machine::FileSave save;
  if (!begin_save(save, files, path, why)) return false;
  errno = 0;
  for (const uint8_t b : bytes)
    if (!save.put(b)) break;
  if (save.finish()) return true;
  why = reason("it could not be written whole");
  return false;
}

bool can_write_file(machine::Files& files, const std::string& path, std::string& why) {
  machine::FileSave save;
  if (!begin_save(save, files, path, why)) return false;
  save.abandon();
  return true;
}

}  // namespace cli
