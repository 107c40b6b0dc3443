// DOS name matching and find first / find next over arbitrary names: a temporary
// directory holds the names the input gives, and the listing must be exactly the names
// that match, in code page form (two host names may read the same there), in the
// listing's order.
//
// Input: a flags byte (bit 0: directories too), then lines split at '\n': the first is
// the pattern, each next one a name; a name whose first byte is 01h is made a directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/posix_files.h"
#include "machine/dos_names.h"
#include "machine/machine.h"
#include "machine/pc.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const std::string& name = {}) {
  std::fprintf(stderr, "fuzz check failed: %s [%s]\n", what, name.c_str());
  std::abort();
}

fs::path made_dir;
void remove_made_dir() {
  std::error_code ec;
  fs::remove_all(made_dir, ec);
}

// One directory for the whole run, emptied before each input and removed at the end.
const fs::path& work_dir() {
  if (made_dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "syxbox-fuzz-names-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("no temporary directory");
    made_dir = pattern;
    std::atexit(remove_made_dir);
    fs::current_path(made_dir);
  }
  return made_dir;
}

void empty_dir() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work_dir())) fs::remove_all(e.path(), ec);
}

std::vector<std::string> lines(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') out.emplace_back();
    else out.back() += static_cast<char>(data[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static host::PosixFiles files;
  machine::use_files(&files);
  work_dir();
  empty_dir();
  const uint8_t attrib = (data[0] & 1) ? pc::kAttrDirectory : 0;
  const std::vector<std::string> parts = lines(data + 1, size - 1);
  const std::string& pattern = parts[0];
  if (pattern.find('\0') != std::string::npos) return 0;

  // What the listing must hold: every name made that matches, and "." and ".." for a
  // search that takes directories.
  std::set<std::string> made;
  std::multiset<std::string> expected;
  for (size_t i = 1; i < parts.size() && i <= 64; ++i) {
    std::string name = parts[i];
    const bool dir = !name.empty() && name[0] == '\x01';
    if (dir) name.erase(0, 1);
    if (name.empty() || name.size() > 255 || name == "." || name == ".." || made.count(name)) continue;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) continue;
    if (dir ? mkdir(name.c_str(), 0755) != 0 : [&] {
          const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
          if (fd >= 0) close(fd);
          return fd < 0;
        }())
      continue;
    made.insert(name);
    const std::string shown = dos::to_dos_name(name);
    if (dos::is_hidden(name) || !dos::name_matches(pattern, shown)) continue;
    if (dir && !attrib) continue;
    expected.insert(shown);
  }
  if (attrib)
    for (const char* dot : {".", ".."})
      if (dos::name_matches(pattern, dot)) expected.insert(dot);

  std::vector<std::string> listed;
  pc::FindData found;
  for (bool more = pc::find_first(pattern.c_str(), attrib, found); more; more = pc::find_next(found)) {
    if (listed.size() > expected.size()) fail("more names listed than match");
    listed.emplace_back(found.name);
  }
  std::multiset<std::string> left = expected;
  for (size_t i = 0; i < listed.size(); ++i) {
    const std::string& n = listed[i];
    const auto it = left.find(n);
    if (it == left.end()) fail("a name listed that does not match, is not there or is listed too often", n);
    left.erase(it);
    if (dos::name_before(n, n)) fail("a name sorts before itself", n);
    if (i > 0 && dos::name_before(n, listed[i - 1])) fail("the listing out of order", n);
  }
  if (listed.size() != expected.size()) fail("a matching name left out");
  return 0;
}
