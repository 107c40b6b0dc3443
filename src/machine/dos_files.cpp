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

// A new file gets the mode an old one of that name had, else the usual one.
mode_t mode_for(const std::string& name) {
  struct stat st{};
  if (stat(name.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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
  struct stat st{};
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return kNoFile;
  FILE* f = std::fopen(name, "rb");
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
  const std::string target = name;
  struct stat st{};
  if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return kNoFile;
  std::string temp = directory_of(target) + ".syxbox-XXXXXX";
  std::vector<char> pattern(temp.begin(), temp.end());
  pattern.push_back('\0');
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return kNoFile;
  temp = pattern.data();
  fchmod(fd, mode_for(target));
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
    if (!ok) unlink(done.temp_name.c_str());
  }
  service_call();
  return ok;
}

bool find_first(const char* pattern, uint8_t attrib, FindData& found) {
  service_call();
  search = Search{};
  if (!pattern) return false;
  char cwd[4096];
  const bool at_root = getcwd(cwd, sizeof cwd) && std::strcmp(cwd, "/") == 0;
  DIR* dir = opendir(".");
  if (!dir) return false;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (dos::is_hidden(name)) continue;
    if (at_root && (name == "." || name == "..")) continue;
    if (name.size() >= sizeof(FindData::name)) continue;
    if (!dos::name_matches(pattern, name)) continue;
    struct stat st{};
    if (stat(name.c_str(), &st) != 0) continue;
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
  return name && *name && chdir(name) == 0;
}

bool make_directory(const char* name) {
  service_call();
  return name && *name && mkdir(name, 0777) == 0;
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
