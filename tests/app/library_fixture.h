// Patches, banks and a library in a temporary directory, made from invented data.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bank/bank_image.h"
#include "formats/bank_fixture.h"
#include "library/library.h"

namespace library_test {

namespace fs = std::filesystem;
using namespace syxbox::library;

using formats_test::name_code;

// A patch whose sound is made from `seed` and whose name is `name`, padded with blanks;
// every parameter within its range, as the synthesizer's own are.
inline Patch make_patch(uint32_t seed, const std::string& name) {
  Patch p{};
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : p) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x & 0x7F);
  }
  for (int k = 0; k < static_cast<int>(p.size()); ++k)
    if (const int max = d50_facts::max_at(k); max != d50_facts::kNotAParameter) p[k] %= max + 1;
  for (int i = 0; i < syxbox::kNameChars; ++i)
    p[syxbox::kNameOffset + i] = i < static_cast<int>(name.size()) ? name_code(name[i]) : 0;
  return p;
}

inline BankTail make_tail(uint8_t fill) {
  BankTail t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>((fill + i) & 0x7F);
  return t;
}

// A bank of 64 patches named "<prefix> <nn>", the sound of patch n made from seed + n.
inline FileContents make_bank(uint32_t seed, const std::string& prefix) {
  FileContents c;
  for (int n = 0; n < syxbox::kPatchCount; ++n)
    c.patches.push_back({n, make_patch(seed + n, prefix + (n < 10 ? " 0" : " ") + std::to_string(n))});
  c.bank_tail = make_tail(static_cast<uint8_t>(seed));
  return c;
}

inline FileContents single(const Patch& p) { return FileContents{{{kSinglePatchNumber, p}}, std::nullopt}; }

inline std::vector<std::pair<std::string, int>> places(const Entry& e) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& p : e.places) out.emplace_back(p.path(), p.number);
  return out;
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "syxbox-library-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    db_path_ = (root_ / "library.db").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static FileIdentity identity(const std::string& path, int64_t hash = 1) { return {path, hash, 100, 1700000000}; }

  fs::path root_;
  std::string db_path_;
};

}  // namespace library_test
