#include "app/library_import.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <ctime>
#include <filesystem>

#include "app/file_store.h"
#include "formats/formats.h"

namespace syxbox::library {

namespace fs = std::filesystem;

namespace {

struct Candidate {
  std::string path;
  std::string why;  // already refused
};

void collect(const std::string& arg, std::vector<Candidate>& out, int& ignored) {
  std::error_code ec;
  const fs::path given(arg);
  const fs::file_status st = fs::status(given, ec);
  if (ec || !fs::exists(st)) {
    out.push_back({arg, "no such file or directory"});
    return;
  }
  if (!fs::is_directory(st)) {
    // A pipe or a device would be read for ever.
    out.push_back({fs::absolute(given, ec).lexically_normal().string(), fs::is_regular_file(st) ? "" : "not a regular file"});
    return;
  }
  std::vector<Candidate> found;
  for (auto it = fs::recursive_directory_iterator(given, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    if (formats::format_of(it->path().filename().string()) == formats::Format::Unknown) {
      ++ignored;
      continue;
    }
    found.push_back({fs::absolute(it->path(), fec).lexically_normal().string(), ""});
  }
  if (ec) found.push_back({arg, "cannot read the directory: " + ec.message()});
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace

namespace {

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

formats::Contents judged(const std::vector<uint8_t>& bytes, const std::string& path, long long size) {
  return formats::read_as(formats::format_of(fs::path(path).filename().string()), bytes, size);
}

}  // namespace

bool read_file_contents(const std::vector<uint8_t>& bytes, const std::string& path, FileContents& out, std::string& why,
                        long long size) {
  const formats::Contents c = judged(bytes, path, size);
  if (!c.has_bank && !c.has_patch) return why = c.error.empty() ? "neither a bank nor a patch" : c.error, false;
  return contents_of(c.has_bank ? &c.bank : nullptr, c.has_patch ? &c.patch : nullptr, out, why);
}

bool read_file_parts(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<FilePart>& out,
                     std::string& why, long long size) {
  out.clear();
  const formats::Contents c = judged(bytes, path, size);
  if (c.has_bank || c.has_patch) {
    out.push_back({path, {}});
    return contents_of(c.has_bank ? &c.bank : nullptr, c.has_patch ? &c.patch : nullptr, out.back().contents, why);
  }
  if (c.banks.size() + c.patches.size() < 2) return why = c.error.empty() ? "neither a bank nor a patch" : c.error, false;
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
  bool read = false;  // id.hash and id.size are the file's
  std::string why;    // not a bank or patch file, or not readable
};

Judged judge(const Candidate& f) {
  Judged j;
  j.id.path = f.path;
  j.why = f.why;
  try {
    std::vector<uint8_t> bytes;
    long long size = 0;
    if (j.why.empty() && app::read_bank_or_patch_file(f.path, bytes, size, j.why)) {
      j.read = true;
      j.id.hash = content_hash(bytes.data(), bytes.size());
      j.id.size = static_cast<int64_t>(size);
      read_file_parts(bytes, f.path, j.parts, j.why, size);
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
  for (const std::string& p : paths) collect(p, files, sum.ignored);
  JudgedAhead ahead(files);
  for (size_t i = 0; i < files.size(); ++i) {
    Judged j = ahead.next();
    if (!j.read) {
      sum.refused.emplace_back(j.id.path, j.why);
    } else if (!j.why.empty()) {
      if (library.has_file(j.id.path, j.id.hash)) ++sum.files_unchanged;
      else sum.refused.emplace_back(j.id.path, j.why);
    } else {
      bool added_any = false;
      for (const FilePart& part : j.parts) {
        FileIdentity id = j.id;
        id.path = part.path;
        if (library.has_file(id.path, id.hash)) continue;
        id.added_at = static_cast<int64_t>(std::time(nullptr));
        const Library::Added added = library.add_file(id, part.contents);
        added_any = true;
        ++sum.files_added;
        sum.new_patches += added.new_patches;
        sum.new_places += added.new_places;
      }
      if (!added_any) ++sum.files_unchanged;
    }
    if (progress) progress(i + 1, files.size());
  }
  return sum;
}

}  // namespace syxbox::library
