// The patch library: every patch stored once by its content, every place it was found
// kept, in one SQLite file. Failures of the file itself come out as DbError.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/bank_area.h"
#include "library/patch_content.h"
#include "library/sound_space.h"
#include "library/tags.h"

namespace syxbox::library {

class Db;
class WriteTransaction;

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
  std::vector<std::string> tags;  // in order
  bool fav = false, hidden = false;
};

// A patch that uses a tone, and as which of its two.
struct ToneUse {
  Entry entry;
  Tone tone;
};
struct ToneGroup {
  std::string name;  // the tone's name where it was looked for, or in its first patch
  std::vector<ToneUse> uses;
};

struct Near {
  Entry entry;
  double distance = 0;
};

// Which patches a find gives: those with every one of `tags`, only favourites; hidden
// patches only when asked for.
struct Filter {
  std::vector<std::string> tags;
  bool fav = false;
  bool hidden = false;
  std::vector<Condition> where;  // every one met by the patch's sound
};

// The first of a find's patches, and how many there are in all.
struct Page {
  std::vector<Entry> entries;
  int64_t total = 0;
};

// What a patch is marked as besides its tags.
enum class Mark { Fav, Hidden };

struct Stats {
  int64_t banks = 0, patch_files = 0, patches = 0, sounds = 0, places = 0, dupe_groups = 0;
  int64_t bytes = 0;  // the database file
};

struct CheckReport {
  std::vector<std::string> problems;   // empty when all is well
  std::vector<std::string> unchecked;  // what could not be checked, and why
  int64_t patches_verified = 0;
};

// What a use does with the library: Create makes it (and its directory) when there is
// none; Write and Read need one; Read never writes to it, so that a library the user may
// only read can be read.
enum class Access { Create, Write, Read };

// The file of the disk a place was found in: "PATH#N" (one of several banks or patches of a
// .syx) is PATH's; any other place is its own.
std::string disk_path_of(const std::string& place);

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
  // The places stored for one file of the disk: its own path, or "PATH#1", "PATH#2"...
  // for a .syx that holds several banks or patches.
  std::vector<std::string> places_of(const std::string& disk_path);
  struct Added {
    int new_patches = 0;
    int new_places = 0;
  };
  // In one transaction: all of the file or none of it. A file seen before with other
  // content replaces what it gave then.
  Added add_file(const FileIdentity& file, const FileContents& contents);

  // While a Batch is held, add_file() and remove() (the only writes it may hold) share
  // their transactions, each committed after the file that makes it hold kBatchFiles, and
  // the last by commit(): the pages that many files touch are written once for all of them.
  // A file is still whole or not at all; a write that fails, or a Batch left without
  // commit(), rolls back what is not yet committed.
  static constexpr int kBatchFiles = 256;
  class Batch {
   public:
    explicit Batch(Library& library);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void commit();

   private:
    Library& library_;
  };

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
  std::vector<Entry> find(std::string_view text, const Filter& filter = {});
  // The `limit` of them after the first `skip`, in the same order, and how many there are
  // in all. With conditions on values the first asks the library for every sound; those
  // after it on this Library read only what they give.
  Page find_page(std::string_view text, const Filter& filter, size_t limit, size_t skip = 0);

  // In one transaction, for every patch of `ids` or none: the ids that are no patch, when
  // any (and then nothing is changed). A tag taken off is remembered as taken off.
  std::vector<int64_t> set_tag(const std::vector<int64_t>& ids, const std::string& tag, bool on);
  std::vector<int64_t> set_mark(const std::vector<int64_t>& ids, Mark mark, bool on);
  // The tags `rules` give by name, put anew in place of those autotag gave before; a tag
  // the user set or took off stays as it is. Gives how many patches each tag is on.
  std::vector<std::pair<std::string, int64_t>> autotag(const std::vector<TagRule>& rules);
  // Every tag on some patch, with how many.
  std::vector<std::pair<std::string, int64_t>> tag_counts();
  // The sounds (alike in every parameter) stored under more than one name or with other
  // bytes no parameter uses, each as its patches.
  std::vector<std::vector<Entry>> dupes();
  // Every other patch that uses the upper tone of patch `id`, and its lower; none when
  // there is no such patch.
  std::optional<std::array<ToneGroup, 2>> tones(int64_t id);
  // The tones found in more than one patch, each with every use.
  std::vector<ToneGroup> tone_dupes();
  // The `limit` patches nearest to patch `id` (itself and hidden patches left out),
  // nearest first; none when there is no such patch. The first asks the library for every
  // sound; those after it on this Library only measure.
  std::optional<std::vector<Near>> similar(int64_t id, size_t limit);
  // The sounds within `most` of another, in groups joined by such pairs: each group as its
  // patches, with their distance from the group's first.
  std::vector<std::vector<Near>> near_groups(double most);
  std::optional<Patch> patch(int64_t id);
  // A bank file's whole area: the one at `path`, or the first bank added when empty.
  std::optional<BankArea> bank(const std::string& path);

  Stats stats();
  CheckReport check();

 private:
  int64_t sound_id(const Sound& sound);
  int64_t tail_id(const BankTail& tail);
  // add_file() within a transaction begun: `own` committed at the end, when given.
  Added add_file_within(const FileIdentity& file, const FileContents& contents, WriteTransaction* own);
  std::vector<Entry> entries(std::string_view where, std::string_view bind_text);
  // Within a transaction: the file at `path` (and, `under`, every file below it) gone.
  // What only those files gave stays until drop_unplaced(), so that a file added again
  // keeps its patches, and their tags, where they are the same.
  Removed forget_files(const std::string& path, bool under);
  int64_t drop_unplaced();
  Entry entry(int64_t id);
  std::vector<Entry> find_between(std::string_view text, const Filter& filter, int64_t first, int64_t last);
  // In the order of `ids`.
  std::vector<Entry> entries_of(const std::vector<int64_t>& ids);
  const SoundSpace& space();
  bool all_patches(const std::vector<int64_t>& ids, std::vector<int64_t>& missing);

  std::string path_;
  int busy_ms_;
  std::unique_ptr<Db> db_;
  std::unique_ptr<SoundSpace> space_;  // every sound, read at its first use; gone with a write
  // A write of its own, or none within a Batch (whose transaction it then begins).
  std::optional<WriteTransaction> own_write();
  // After a write within a Batch: committed when it holds enough; rolled back when it failed.
  void batch_wrote(bool failed);
  bool batching_ = false;
  int batch_files_ = 0;
  std::unique_ptr<WriteTransaction> batch_;  // after db_, so gone before it
};

// The message for the user when the library file itself failed ("the library at PATH is
// damaged: ...").
std::string library_failure(const std::string& path, const std::exception& e);

}  // namespace syxbox::library
