#include "app/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {

namespace {

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISREG(st.st_mode) ? std::strerror(errno) : "not a regular file";
    ::close(fd);
    return false;
  }
  size = static_cast<long long>(st.st_size);
  out.clear();
  uint8_t buf[65536];
  while (static_cast<long long>(out.size()) <= limit) {
    const size_t want = static_cast<size_t>(std::min<long long>(sizeof buf, limit + 1 - static_cast<long long>(out.size())));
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
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool write_file_atomically(const std::string& path, const syxbox::formats::Bytes& bytes, std::string& why) {
  const std::string dir = directory_of(path);
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(why);
  auto give_up = [&] {
    fail(why);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return give_up();
    done += static_cast<size_t>(n);
  }
  // mkstemp makes the file 0600; a saved bank is an ordinary file, as the umask has it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) return give_up();
  if (::close(fd) != 0) {
    fail(why);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    fail(why);
    ::unlink(temp.c_str());
    return false;
  }
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);  // the rename itself made durable; the file is whole either way
    ::close(dir_fd);
  }
  return true;
}

}  // namespace app
