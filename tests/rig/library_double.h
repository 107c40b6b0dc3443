// The patch library as a test gives it to the machine: patches held in memory, every
// change asked for recorded, and whether the library has been opened for writing.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "machine/ports.h"

namespace rig {

class LibraryDouble : public machine::Library {
 public:
  struct Stored {
    Hit hit;
    std::vector<uint8_t> bytes;  // kPatchBytes
  };
  struct Asked {
    int64_t id;
    Change change;
    std::string tag;
    bool operator==(const Asked&) const = default;
  };

  Answer find(const std::string& pattern, const std::string& tag, size_t skip, size_t limit, std::vector<Hit>& hits,
              int64_t& more, std::string& error) override {
    finds.push_back({pattern, tag});
    if (absent) return none(error);
    hits.clear();
    more = 0;
    size_t passed = 0;
    for (const Stored& s : patches) {
      if (!holds(s.hit.name, pattern)) continue;
      if (!tag.empty() && std::find(s.hit.tags.begin(), s.hit.tags.end(), tag) == s.hit.tags.end()) continue;
      if (passed < skip) ++passed;
      else if (hits.size() < limit) hits.push_back(s.hit);
      else ++more;
    }
    return Answer::Done;
  }
  Answer patch(int64_t id, uint8_t* bytes, std::string& error) override {
    if (absent) return none(error);
    for (const Stored& s : patches)
      if (s.hit.id == id) {
        std::copy(s.bytes.begin(), s.bytes.end(), bytes);
        return Answer::Done;
      }
    error = "no such patch";
    return Answer::Failed;
  }
  Answer change(int64_t id, Change change, const std::string& tag, std::string& error) override {
    if (absent) return none(error);
    opened_for_writing = true;
    asked.push_back({id, change, tag});
    for (Stored& s : patches) {
      if (s.hit.id != id) continue;
      std::vector<std::string>& tags = s.hit.tags;
      if (change == Change::Tag) tags.push_back(tag);
      if (change == Change::Untag) tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end());
      if (change == Change::Favourite || change == Change::Unfavourite) s.hit.favourite = change == Change::Favourite;
    }
    return Answer::Done;
  }

  std::vector<Stored> patches;
  bool absent = false;  // no library there: every call says so
  std::string absent_line = "No library here";
  bool opened_for_writing = false;
  std::vector<std::pair<std::string, std::string>> finds;  // (pattern, tag) of each find
  std::vector<Asked> asked;

 private:
  Answer none(std::string& error) const {
    error = absent_line;
    return Answer::NoLibrary;
  }
  // A plain part of the name, case ignored: the tests' patterns have no wildcards.
  static bool holds(const std::string& name, const std::string& part) {
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    return lower(name).find(lower(part)) != std::string::npos;
  }
};

}  // namespace rig
