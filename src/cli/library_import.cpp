#include "cli/library_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bank/bank_image.h"
#include "cli/file_store.h"
#include "d50/parameters.h"
#include "formats/formats.h"

namespace cli {

using namespace syxbox::library;

namespace fs = std::filesystem;
namespace formats = syxbox::formats;
using syxbox::kPatchCount;

namespace {

struct Candidate {
  std::string path;
  std::string why;  // already refused
};

std::string why_not(int error) { return std::strerror(error); }

// What is not a file to read, in words.
std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
  if (S_ISSOCK(mode)) return "not a regular file (a socket)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
  return "not a regular file";
}

// The files of a directory tree, links followed; what cannot be walked or read is named.
class TreeWalk {
 public:
  TreeWalk(std::vector<Candidate>& found, int& ignored, std::vector<std::pair<std::string, std::string>>& skipped)
      : found_(found), ignored_(ignored), skipped_(skipped) {}

  void walk(const fs::path& dir, const struct stat& st) {
    above_.emplace_back(st.st_dev, st.st_ino);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entry(it->path());
    if (ec) skipped_.emplace_back(dir.string(), "cannot read the directory: " + ec.message());
    above_.pop_back();
  }

 private:
  void entry(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      const int e = errno;
      skipped_.emplace_back(p.string(), e == ELOOP    ? "a link loop"
                                        : e == ENOENT ? "a link that leads nowhere"
                                                      : why_not(e));
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      // A link to a directory being walked would lead round for ever.
      if (std::find(above_.begin(), above_.end(), std::pair(st.st_dev, st.st_ino)) != above_.end())
        skipped_.emplace_back(p.string(), "a link loop");
      else walk(p, st);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      skipped_.emplace_back(p.string(), kind_of(st.st_mode));
      return;
    }
    if (formats::format_of(p.filename().string()) == formats::Format::Unknown) {
      ++ignored_;
      return;
    }
    found_.push_back({library_path(p.string()), ""});
  }

  std::vector<Candidate>& found_;
  int& ignored_;
  std::vector<std::pair<std::string, std::string>>& skipped_;
  std::vector<std::pair<dev_t, ino_t>> above_;
};

void collect(const std::string& arg, std::vector<Candidate>& out, ImportSummary& sum) {
  struct stat st {};
  if (::stat(arg.c_str(), &st) != 0) {
    out.push_back({arg, errno == ELOOP    ? "a link loop"
                        : errno == ENOENT ? "no such file or directory"
                                          : why_not(errno)});
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    // A pipe or a device would be read for ever.
    out.push_back({library_path(arg), S_ISREG(st.st_mode) ? "" : kind_of(st.st_mode)});
    return;
  }
  std::vector<Candidate> found;
  TreeWalk(found, sum.ignored, sum.skipped).walk(arg, st);
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
  out.insert(out.end(), found.begin(), found.end());
}

// Read no further than a file of its kind can reach.
bool read_whole(const std::string& path, std::vector<uint8_t>& bytes, long long& size, std::string& why) {
  return read_bank_or_patch_file(path, bytes, size, why);
}

// A bank or a patch (either may be null) as the library stores it.
bool contents_of(const formats::BankImage* bank, const formats::PatchRecords* patch, FileContents& out,
                 std::string& why) {
  out = {};
  if (bank) {
    const BankArea area = area_of_image(bank->bytes.data());
    for (int n = 0; n < kPatchCount; ++n) out.patches.push_back({n, patch_of_area(area, n)});
    out.bank_tail = tail_of_area(area);
  }
  if (patch) out.patches.push_back({kSinglePatchNumber, formats::patch_of(*patch)});
  // Stored seven bits to a byte, as the synthesizer keeps them.
  for (const auto& p : out.patches)
    if (!seven_bit(p.bytes.data(), p.bytes.size())) return why = "a patch holds a byte of 80h or above", false;
  if (out.bank_tail && !seven_bit(out.bank_tail->data(), out.bank_tail->size()))
    return why = "the bank holds a byte of 80h or above", false;
  return true;
}

// The formats module's judgement; `no_d50_data` set for a .syx of no D-50 data at all.
formats::Contents judged(const std::vector<uint8_t>& bytes, const std::string& path, long long size,
                         bool* no_d50_data) {
  const formats::Format format = formats::format_of(fs::path(path).filename().string());
  formats::Contents c = formats::read_as(format, bytes, size);
  // A .syx may be any maker's; a .d50 or .vce that holds nothing is a damaged one.
  if (no_d50_data) *no_d50_data = format == formats::Format::Syx && c.syx.data_messages == 0;
  return c;
}

}  // namespace

bool read_file_contents(const std::vector<uint8_t>& bytes, const std::string& path, FileContents& out, std::string& why,
                        bool* no_d50_data, long long size) {
  const formats::Contents c = judged(bytes, path, size, no_d50_data);
  if (!c.has_bank && !c.has_patch) return why = c.error.empty() ? "neither a bank nor a patch" : c.error, false;
  return contents_of(c.has_bank ? &c.bank : nullptr, c.has_patch ? &c.patch : nullptr, out, why);
}

bool read_file_parts(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<FilePart>& out,
                     std::string& why, bool* no_d50_data, long long size) {
  out.clear();
  const formats::Contents c = judged(bytes, path, size, no_d50_data);
  if (c.has_bank || c.has_patch) {
    out.push_back({path, {}});
    return contents_of(c.has_bank ? &c.bank : nullptr, c.has_patch ? &c.patch : nullptr, out.back().contents, why);
  }
  if (c.banks.size() + c.patches.size() < 2)
    return why = c.error.empty() ? "neither a bank nor a patch" : c.error, false;
  for (const auto& bank : c.banks) {
    out.push_back({path + "#" + std::to_string(out.size() + 1), {}});
    if (!contents_of(&bank, nullptr, out.back().contents, why)) return false;
  }
  for (const auto& patch : c.patches) {
    out.push_back({path + "#" + std::to_string(out.size() + 1), {}});
    if (!contents_of(nullptr, &patch, out.back().contents, why)) return false;
  }
  return true;
}

namespace {

// A file read and judged, ready to be stored.
struct Judged {
  FileIdentity id;
  std::vector<FilePart> parts;
  std::vector<int> past_range;  // of each part, the patches holding values past their range
  bool read = false;            // id.hash and id.size are the file's
  bool no_d50_data = false;
  std::string why;  // not a bank or patch file, or not readable
};

Judged judge(const Candidate& f) {
  Judged j;
  j.id.path = f.path;
  j.why = f.why;
  try {
    std::vector<uint8_t> bytes;
    long long size = 0;
    if (j.why.empty() && read_whole(f.path, bytes, size, j.why)) {
      j.read = true;
      j.id.hash = content_hash(bytes.data(), bytes.size());
      j.id.size = static_cast<int64_t>(size);
      read_file_parts(bytes, f.path, j.parts, j.why, &j.no_d50_data, size);
      for (const FilePart& part : j.parts) {
        int past = 0;
        for (const auto& p : part.contents.patches) past += d50::values_past_range(p.bytes).empty() ? 0 : 1;
        j.past_range.push_back(past);
      }
    }
  } catch (const std::exception& e) {
    j.why = e.what();
  }
  return j;
}

// Files are read and judged on a thread of their own, a few ahead of the one being
// stored, so that the disk's waits for the library's writes are not spent idle.
class JudgedAhead {
 public:
  explicit JudgedAhead(const std::vector<Candidate>& files) : files_(files), worker_([this] { run(); }) {}
  ~JudgedAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  JudgedAhead(const JudgedAhead&) = delete;
  JudgedAhead& operator=(const JudgedAhead&) = delete;

  Judged next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    Judged j = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return j;
  }

 private:
  static constexpr size_t kAhead = 16;
  void run() {
    for (const Candidate& f : files_) {
      Judged j = judge(f);
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || ready_.size() < kAhead; });
      if (stop_) return;
      ready_.push_back(std::move(j));
      changed_.notify_all();
    }
  }

  const std::vector<Candidate>& files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Judged> ready_;
  bool stop_ = false;
  std::thread worker_;  // last: it starts once the rest is ready
};

}  // namespace

ImportSummary import_paths(Library& library, const std::vector<std::string>& paths,
                           const std::function<void(size_t, size_t)>& progress) {
  ImportSummary sum;
  std::vector<Candidate> files;
  for (const std::string& p : paths) collect(p, files, sum);
  std::stable_sort(sum.skipped.begin(), sum.skipped.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  JudgedAhead ahead(files);
  Library::Batch batch(library);
  for (size_t i = 0; i < files.size(); ++i) {
    Judged j = ahead.next();
    if (!j.read) {
      sum.refused.emplace_back(j.id.path, j.why);
    } else if (library.has_file(j.id.path, j.id.hash)) {
      ++sum.files_unchanged;
    } else if (j.no_d50_data) {
      ++sum.no_d50_data;
    } else if (!j.why.empty()) {
      sum.refused.emplace_back(j.id.path, j.why);
    } else {
      // A .syx of several banks gives a place for each, "PATH#1" and on.
      bool added_any = false;
      for (size_t k = 0; k < j.parts.size(); ++k) {
        const FilePart& part = j.parts[k];
        FileIdentity id = j.id;
        id.path = part.path;
        if (library.has_file(id.path, id.hash)) continue;
        id.added_at = static_cast<int64_t>(std::time(nullptr));
        const Library::Added added = library.add_file(id, part.contents);
        added_any = true;
        ++sum.files_added;
        sum.new_patches += added.new_patches;
        sum.new_places += added.new_places;
        sum.past_range += j.past_range[k];
      }
      if (!added_any) ++sum.files_unchanged;
      // What the file held before and holds no more: the single place of a file that now
      // holds several banks, or "PATH#3" of one that holds two now.
      for (const std::string& old : library.places_of(j.id.path)) {
        struct stat st {};
        const bool own_file = old != j.id.path && ::stat(old.c_str(), &st) == 0;  // a file named "x#1"
        const bool still =
            std::any_of(j.parts.begin(), j.parts.end(), [&](const FilePart& p) { return p.path == old; });
        if (!still && !own_file) library.remove(old, false);
      }
    }
    if (progress) progress(i + 1, files.size());
  }
  batch.commit();
  return sum;
}

std::string library_path(const std::string& path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal().string();
}

PruneSummary prune(Library& library, const std::vector<std::string>& paths) {
  std::vector<std::string> within;
  for (const std::string& p : paths) within.push_back(library_path(p));
  auto wanted = [&](const std::string& path) {
    if (within.empty()) return true;
    for (const std::string& w : within) {
      const std::string dir = w.ends_with('/') ? w : w + '/';
      if (path == w || path.starts_with(dir)) return true;
    }
    return false;
  };
  PruneSummary sum;
  for (const FileIdentity& f : library.files()) {
    if (!wanted(f.path)) continue;
    struct stat st {};
    bool gone = false;
    // A place "PATH#N" is checked by its file, PATH, unless a file of that very name is there.
    std::string on_disk = f.path;
    if (::stat(on_disk.c_str(), &st) != 0 && errno == ENOENT) on_disk = disk_path_of(f.path);
    if (::stat(on_disk.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        sum.unchecked.emplace_back(f.path, why_not(errno));
        continue;
      }
      gone = true;
    } else if (S_ISREG(st.st_mode) && st.st_size == f.size) {
      std::vector<uint8_t> bytes;
      long long size = 0;
      std::string why;
      if (!read_whole(on_disk, bytes, size, why)) {
        sum.unchecked.emplace_back(f.path, why);
        continue;
      }
      if (content_hash(bytes.data(), bytes.size()) == f.hash) continue;
    }
    ++(gone ? sum.gone : sum.changed);
    const Library::Removed r = library.remove(f.path, false);
    sum.removed.files += r.files;
    sum.removed.places += r.places;
    sum.removed.patches += r.patches;
  }
  return sum;
}

}  // namespace cli
