// The DOS file and directory services over the machine's files port. The only place the
// program's files meet the host.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "machine/dos_names.h"
#include "machine/file_save.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace pc {

namespace {

using machine::Files;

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
  Files* files = nullptr;                   // the port it was opened on; null: a free slot
  Files::Handle stream = Files::kNoHandle;  // a file read
  bool writing = false;
  machine::FileSave save;  // a file written
};
OpenFile open_files[kMaxOpen];

FileHandle take_slot() {
  for (int i = 0; i < kMaxOpen; ++i)
    if (!open_files[i].files) return i + kFirstHandle;
  return kNoFile;
}

OpenFile* slot_of(FileHandle file) {
  const int i = file - kFirstHandle;
  if (i < 0 || i >= kMaxOpen || !open_files[i].files) return nullptr;
  return &open_files[i];
}

using machine::directory_of;

// The host path for a name of the program: its last part is the name of an entry of that
// directory that reads the same without regard to case, when the name itself is not there.
std::string resolve(Files& files, const char* name) {
  std::string host = dos::to_host_name(name);
  if (files.kind(host, false) != Files::Kind::Missing) return host;
  const std::string_view dos_name = name;
  const size_t slash = dos_name.rfind('/');
  const std::string_view leaf = slash == std::string_view::npos ? dos_name : dos_name.substr(slash + 1);
  const std::string dir = directory_of(host);
  std::vector<std::string> names;
  if (!files.list(dir, names)) return host;
  std::string best;
  for (const std::string& entry : names) {
    if (!dos::same_name(dos::to_dos_name(entry), leaf)) continue;
    if (best.empty() || entry < best) best = entry;  // the same one whatever the directory's order
  }
  return best.empty() ? host : dir + best;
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
  Files* files = machine::files();
  const FileHandle handle = take_slot();
  if (!files || handle == kNoFile || !name || !*name) return kNoFile;
  const std::string host = resolve(*files, name);
  if (files->kind(host, true) != Files::Kind::File) return kNoFile;
  const Files::Handle f = files->open_read(host);
  if (f == Files::kNoHandle) return kNoFile;
  OpenFile& slot = open_files[handle - kFirstHandle];
  slot = OpenFile{};
  slot.files = files;
  slot.stream = f;
  return handle;
}

FileHandle file_open_write(const char* name) {
  service_call();
  Files* files = machine::files();
  const FileHandle handle = take_slot();
  if (!files || handle == kNoFile || !name || !*name) return kNoFile;
  machine::FileSave save;
  if (!save.begin(*files, resolve(*files, name))) return kNoFile;
  OpenFile& slot = open_files[handle - kFirstHandle];
  slot = OpenFile{};
  slot.files = files;
  slot.writing = true;
  slot.save = std::move(save);
  return handle;
}

int file_read_byte(FileHandle file) {
  OpenFile* f = slot_of(file);
  if (!f || f->writing) return -1;
  return f->files->read_byte(f->stream);
}

bool file_write_byte(FileHandle file, uint8_t value) {
  OpenFile* f = slot_of(file);
  return f && f->writing && f->save.put(value);
}

bool file_close(FileHandle file) {
  OpenFile* f = slot_of(file);
  if (!f) return false;
  OpenFile done = *f;
  *f = OpenFile{};
  bool ok = true;
  if (!done.writing) done.files->close(done.stream);
  else ok = done.save.finish();
  service_call();
  return ok;
}

long long file_size(FileHandle file) {
  OpenFile* f = slot_of(file);
  return f ? f->files->size(f->writing ? f->save.stream : f->stream) : -1;
}

bool find_first(const char* pattern, uint8_t attrib, FindData& found) {
  service_call();
  search = Search{};
  Files* files = machine::files();
  if (!pattern || !files) return false;
  std::string cwd;
  const bool at_root = files->current_directory(cwd) && cwd == "/";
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
  std::vector<std::string> names;
  if (files->list(".", names)) {
    for (const std::string& host : names) {
      if (dos::is_hidden(host)) continue;
      const std::string name = dos::to_dos_name(host);
      if (name.size() >= sizeof(FindData::name)) continue;
      if (!dos::name_matches(pattern, name)) continue;
      FindData entry;
      const Files::Kind kind = files->kind(host, true);
      if (kind == Files::Kind::Directory) {
        if (!(attrib & kAttrDirectory)) continue;
        entry.attrib = kAttrDirectory;
      } else if (kind != Files::Kind::File) {
        continue;  // devices, sockets and pipes are no DOS files
      }
      std::memcpy(entry.name, name.c_str(), name.size() + 1);
      search.entries.push_back(entry);
    }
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
  Files* files = machine::files();
  std::string text;
  if (!files || !files->current_directory(text)) {
    buffer[0] = '\0';
    return false;
  }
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
  Files* files = machine::files();
  return files && name && *name && files->change_directory(resolve(*files, name));
}

bool make_directory(const char* name) {
  service_call();
  Files* files = machine::files();
  if (!files || !name || !*name) return false;
  const std::string host = dos::to_host_name(name);
  if (resolve(*files, name) != host) return false;  // there is one of that name, in other case
  return files->make_directory(host);
}

}  // namespace pc

namespace machine {

namespace {
Files* standalone_files = nullptr;
}  // namespace

Files* files() {
  if (has_current() && current().files_port()) return current().files_port();
  return standalone_files;
}

void use_files(Files* files) {
  if (standalone_files && standalone_files != files) discard_files_of(standalone_files);
  standalone_files = files;
}

void discard_files_of(Files* files) {
  for (auto& f : pc::open_files) {
    if (!f.files || (files && f.files != files)) continue;
    if (f.writing) f.save.abandon();  // a save cut short leaves the old file whole
    else f.files->close(f.stream);
    f = pc::OpenFile{};
  }
}

void discard_open_files() { discard_files_of(nullptr); }

}  // namespace machine
