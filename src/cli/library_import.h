// Adding files and whole trees of bank and patch files to the library, each file judged
// by the formats module and stored whole in a transaction of its own, or not at all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library/library.h"

namespace cli {

struct ImportSummary {
  int files_added = 0;
  int files_unchanged = 0;
  int new_patches = 0;
  int new_places = 0;
  int ignored = 0;      // files in a tree without a bank or patch file's extension
  int no_d50_data = 0;  // .syx files of other makers or models, passed over
  int past_range = 0;   // patches of the files added holding a value above its maximum, added as they are
  std::vector<std::pair<std::string, std::string>> skipped;  // path, why: in a tree, not read
  std::vector<std::pair<std::string, std::string>> refused;  // path, why
};

// What a file holds, or why it is not a bank or patch file (in `why`; `no_d50_data` set
// when it holds none at all, as another maker's .syx). `size` as for formats::read_as.
bool read_file_contents(const std::vector<uint8_t>& bytes, const std::string& path, syxbox::library::FileContents& out,
                        std::string& why, bool* no_d50_data = nullptr, long long size = -1);

// A file's contents as places of the library: the file itself, or for a .syx that holds
// several banks or patches each of them apart, as "PATH#1", "PATH#2" and on (banks first).
struct FilePart {
  std::string path;
  syxbox::library::FileContents contents;
};
bool read_file_parts(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<FilePart>& out,
                     std::string& why, bool* no_d50_data = nullptr, long long size = -1);

// `progress` is told (done, total) after each file.
ImportSummary import_paths(syxbox::library::Library& library, const std::vector<std::string>& paths,
                           const std::function<void(size_t, size_t)>& progress = {});

// A path as the library keeps it: absolute, normalized, links left as they are.
std::string library_path(const std::string& path);

struct PruneSummary {
  int gone = 0, changed = 0;
  syxbox::library::Library::Removed removed;
  std::vector<std::pair<std::string, std::string>> unchecked;  // path, why: left as they are
};
// Every file added (under one of `paths`, when any are given) that is gone from the disk
// or holds other bytes now, taken out of the library with what only it gave.
PruneSummary prune(syxbox::library::Library& library, const std::vector<std::string>& paths);

}  // namespace cli
