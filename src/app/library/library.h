// The patch library: every patch stored once by its content, every place it was found
// kept, in one SQLite file. Failures of the file itself come out as DbError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/library/bank_area.h"
#include "app/library/patch_content.h"

namespace syxbox::library {

class Db;

constexpr int kDefaultBusyMs = 5000;
constexpr int kSinglePatchNumber = 64;  // the place of a patch file's one patch

// What one file gave, as the importer read it.
struct FileContents {
  struct Numbered {
    int number;  // 0-63 in a bank, kSinglePatchNumber for a patch file's patch
    Patch bytes;
  };
  std::vector<Numbered> patches;
  std::optional<BankTail> bank_tail;  // present for a bank
};

struct FileIdentity {
  std::string path;  // absolute
  int64_t hash = 0;  // content_hash of the whole file
  int64_t size = 0;
  int64_t added_at = 0;  // seconds since 1970
};

struct Place {
  std::shared_ptr<const std::string> file;  // its path, one string for all of a file's places
  int number = 0;
  int64_t added_at = 0;
  const std::string& path() const { return *file; }
};

struct Entry {
  int64_t id = 0;
  std::string name;  // decoded, as stored
  std::vector<Place> places;
};

struct Stats {
  int64_t banks = 0, patch_files = 0, patches = 0, sounds = 0, places = 0, dupe_groups = 0;
  int64_t bytes = 0;  // the database file
};

struct CheckReport {
  std::vector<std::string> problems;  // empty when all is well
  std::vector<std::string> unchecked;  // what could not be checked, and why
  int64_t patches_verified = 0;
};

// What a use does with the library: Create makes it (and its directory) when there is
// none; Write and Read need one; Read never writes to it, so that a library the user may
// only read can be read.
enum class Access { Create, Write, Read };

class Library {
 public:
  // Opens the library at `path` and brings an older schema up to date. A file that is not
  // a whole library, or another program's database, is refused and left as it is.
  explicit Library(const std::string& path, Access access = Access::Create, int busy_ms = kDefaultBusyMs);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The file is in the library with this content: adding it again adds nothing.
  bool has_file(const std::string& path, int64_t hash);
  struct Added {
    int new_patches = 0;
    int new_places = 0;
  };
  // In one transaction: all of the file or none of it. A file seen before with other
  // content replaces what it gave then.
  Added add_file(const FileIdentity& file, const FileContents& contents);

  struct Removed {
    int64_t files = 0, places = 0;
    int64_t patches = 0;  // found nowhere else, so gone with them
  };
  // In one transaction: the file at `path` (`under`: or every file under the directory
  // `path`), and what only they gave.
  Removed remove(const std::string& path, bool under);
  // Every file added, in path order.
  std::vector<FileIdentity> files();

  // Names holding `text`, case ignored, with '*' and '?' as in file names.
  std::vector<Entry> find(std::string_view text);
  // The sounds stored under more than one name, each as its patches.
  std::vector<std::vector<Entry>> dupes();
  std::optional<Patch> patch(int64_t id);
  // A bank file's whole area: the one at `path`, or the first bank added when empty.
  std::optional<BankArea> bank(const std::string& path);

  Stats stats();
  CheckReport check();

 private:
  int64_t sound_id(const Sound& sound);
  int64_t tail_id(const BankTail& tail);
  std::vector<Entry> entries(std::string_view where, std::string_view bind_text);
  // Within a transaction: the file at `path` (and, `under`, every file below it) gone.
  Removed forget_files(const std::string& path, bool under);

  std::string path_;
  int busy_ms_;
  std::unique_ptr<Db> db_;
};

// The message for the user when the library file itself failed ("the library at PATH is
// damaged: ...").
std::string library_failure(const std::string& path, const std::exception& e);

}  // namespace syxbox::library
