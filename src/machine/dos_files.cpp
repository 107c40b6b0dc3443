// The DOS file and directory services over the host's file system. The only place the
// program's files meet the host.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/dos_names.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace pc {

namespace {

// Each service is a machine call: time passes and the devices are served.
void service_call() {
  if (!machine::has_current()) return;
  machine::Machine& m = machine::current();
  m.note_activity();
  m.tick();
}

// DOS's FILES=20, less the five standard handles.
constexpr int kFirstHandle = 5;
constexpr int kMaxOpen = 15;

struct OpenFile {
  FILE* stream = nullptr;
  bool writing = false;
  bool failed = false;
  std::string name;       // the name the file takes when closed whole
  std::string temp_name;  // where it is written until then
};
OpenFile open_files[kMaxOpen];

FileHandle take_slot() {
  for (int i = 0; i < kMaxOpen; ++i)
    if (!open_files[i].stream) return i + kFirstHandle;
  return kNoFile;
}

OpenFile* slot_of(FileHandle file) {
  const int i = file - kFirstHandle;
  if (i < 0 || i >= kMaxOpen || !open_files[i].stream) return nullptr;
  return &open_files[i];
}

std::string directory_of(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The mode for a new file that has no old one: the usual one.
mode_t default_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The host path for a name of the program: its last part is the name of an entry of that
// directory that reads the same without regard to case, when the name itself is not there.
std::string resolve(const char* name) {
  std::string host = dos::to_host_name(name);
  struct stat st{};
  if (lstat(host.c_str(), &st) == 0) return host;
  const std::string_view dos_name = name;
  const size_t slash = dos_name.rfind('/');
  const std::string_view leaf = slash == std::string_view::npos ? dos_name : dos_name.substr(slash + 1);
  const std::string dir = directory_of(host);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return host;
  std::string best;
  while (const dirent* e = readdir(d)) {
    const std::string entry = e->d_name;
    if (!dos::same_name(dos::to_dos_name(entry), leaf)) continue;
    if (best.empty() || entry < best) best = entry;  // the same one whatever the directory's order
  }
  closedir(d);
  return best.empty() ? host : dir + best;
}

// A link is written through to the file it names, as an open for writing does.
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char link[4096];
    const ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) break;
    const std::string to(link, static_cast<size_t>(n));
    path = to[0] == '/' ? to : directory_of(path) + to;
  }
  return path;
}

// A rename is on the disk only once its directory is.
void sync_directory(const std::string& name) {
  const std::string dir = directory_of(name);
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

struct Search {
  std::vector<FindData> entries;
  size_t next = 0;
};
Search search;

bool fill(FindData& found) {
  if (search.next >= search.entries.size()) return false;
  found = search.entries[search.next++];
  return true;
}

}  // namespace

FileHandle file_open_read(const char* name) {
  service_call();
  const FileHandle handle = take_slot();
  if (handle == kNoFile || !name || !*name) return kNoFile;
  const std::string host = resolve(name);
  struct stat st{};
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kNoFile;
  FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return kNoFile;
  OpenFile& slot = open_files[handle - kFirstHandle];
  slot = OpenFile{};
  slot.stream = f;
  return handle;
}

FileHandle file_open_write(const char* name) {
  service_call();
  const FileHandle handle = take_slot();
  if (handle == kNoFile || !name || !*name) return kNoFile;
  const std::string target = follow_links(resolve(name));
  struct stat st{};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return kNoFile;
  if (exists) {
    // Whatever a plain open for writing refuses (a read-only file), this refuses too.
    const int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return kNoFile;
    close(probe);
  }
  std::string temp = directory_of(target) + ".syxbox-XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return kNoFile;
  temp = pattern.data();
  if (exists) {
    // The new file takes the old one's owner and mode; an owner it may not give is kept.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, default_mode());
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    return kNoFile;
  }
  OpenFile& slot = open_files[handle - kFirstHandle];
  slot = OpenFile{};
  slot.stream = f;
  slot.writing = true;
  slot.name = target;
  slot.temp_name = temp;
  return handle;
}

int file_read_byte(FileHandle file) {
  OpenFile* f = slot_of(file);
  if (!f || f->writing) return -1;
  const int c = std::fgetc(f->stream);
  return c == EOF ? -1 : c;
}

bool file_write_byte(FileHandle file, uint8_t value) {
  OpenFile* f = slot_of(file);
  if (!f || !f->writing || f->failed) return false;
  if (std::fputc(value, f->stream) == EOF) f->failed = true;
  return !f->failed;
}

bool file_close(FileHandle file) {
  OpenFile* f = slot_of(file);
  if (!f) return false;
  OpenFile done = *f;
  *f = OpenFile{};
  bool ok = true;
  if (!done.writing) {
    std::fclose(done.stream);
  } else {
    ok = !done.failed;
    if (std::fflush(done.stream) != 0) ok = false;
    if (ok && fsync(fileno(done.stream)) != 0) ok = false;
    if (std::fclose(done.stream) != 0) ok = false;
    if (ok && std::rename(done.temp_name.c_str(), done.name.c_str()) != 0) ok = false;
    if (ok) sync_directory(done.name);
    if (!ok) unlink(done.temp_name.c_str());
  }
  service_call();
  return ok;
}

long long file_size(FileHandle file) {
  OpenFile* f = slot_of(file);
  struct stat st{};
  if (!f || fstat(fileno(f->stream), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool find_first(const char* pattern, uint8_t attrib, FindData& found) {
  service_call();
  search = Search{};
  if (!pattern) return false;
  char cwd[4096];
  const bool at_root = getcwd(cwd, sizeof cwd) && std::strcmp(cwd, "/") == 0;
  // A subdirectory has its "." and ".." even when it cannot be read or has gone: ".." is
  // the way out of it.
  if ((attrib & kAttrDirectory) && !at_root) {
    for (const char* dot : {".", ".."}) {
      if (!dos::name_matches(pattern, dot)) continue;
      FindData entry;
      entry.attrib = kAttrDirectory;
      std::strcpy(entry.name, dot);
      search.entries.push_back(entry);
    }
  }
  if (DIR* dir = opendir(".")) {
    while (const dirent* e = readdir(dir)) {
      const std::string host = e->d_name;
      if (host == "." || host == ".." || dos::is_hidden(host)) continue;
      const std::string name = dos::to_dos_name(host);
      if (name.size() >= sizeof(FindData::name)) continue;
      if (!dos::name_matches(pattern, name)) continue;
      struct stat st{};
      if (stat(host.c_str(), &st) != 0) continue;
      FindData entry;
      if (S_ISDIR(st.st_mode)) {
        if (!(attrib & kAttrDirectory)) continue;
        entry.attrib = kAttrDirectory;
      } else if (!S_ISREG(st.st_mode)) {
        continue;  // devices, sockets and pipes are no DOS files
      }
      std::memcpy(entry.name, name.c_str(), name.size() + 1);
      search.entries.push_back(entry);
    }
    closedir(dir);
  }
  std::sort(search.entries.begin(), search.entries.end(),
            [](const FindData& a, const FindData& b) { return dos::name_before(a.name, b.name); });
  return fill(found);
}

bool find_next(FindData& found) {
  service_call();
  return fill(found);
}

bool get_current_directory(char* buffer, size_t size) {
  service_call();
  if (!buffer || size == 0) return false;
  std::vector<char> path(4096);
  while (!getcwd(path.data(), path.size())) {
    if (errno != ERANGE || path.size() > (1u << 20)) {
      buffer[0] = '\0';
      return false;
    }
    path.resize(path.size() * 2);
  }
  const std::string text = path.data();
  if (text.size() < size) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
  }
  // Too long: its end, marked as shortened.
  const size_t room = size - 1;
  std::string shown = room >= 3 ? "..." + text.substr(text.size() - (room - 3)) : text.substr(text.size() - room);
  std::memcpy(buffer, shown.c_str(), shown.size() + 1);
  return false;
}

bool change_directory(const char* name) {
  service_call();
  return name && *name && chdir(resolve(name).c_str()) == 0;
}

bool make_directory(const char* name) {
  service_call();
  if (!name || !*name) return false;
  const std::string host = dos::to_host_name(name);
  if (resolve(name) != host) return false;  // there is one of that name, in other case
  return mkdir(host.c_str(), 0777) == 0;
}

}  // namespace pc

namespace machine {

void discard_open_files() {
  for (auto& f : pc::open_files) {
    if (!f.stream) continue;
    std::fclose(f.stream);
    if (f.writing) unlink(f.temp_name.c_str());  // a save cut short leaves the old file whole
    f = pc::OpenFile{};
  }
}

}  // namespace machine
