// Every sound of the library as its parameters' values, for what the database cannot
// answer quickly: which sounds are near each other, and which have chosen values.
//
// How near two sounds are, over every parameter of the instrument's table: a parameter
// that differs counts half a unit for differing at all and up to half a unit more for how
// far, its difference over its range; a label (a waveform, a key mode) counts a whole unit
// when it differs. Two sounds are 0 apart when alike in every parameter, and at most one
// unit a parameter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/patch_content.h"

namespace syxbox::library {

// One term of a find by value: a parameter, a comparison, a stored value.
struct Condition {
  enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
  size_t param = 0;  // in the table's order
  Op op = Op::Equal;
  int value = 0;
};
// "upper.common.structure=3 patch.reverb.type>=17": terms apart by blanks, each a dotted
// name, =, !=, <, <=, > or >=, and a value as the instrument shows it. False with `why`.
bool parse_conditions(std::string_view text, std::vector<Condition>& out, std::string& why);

class SoundSpace {
 public:
  // A distance of 1: small enough that every weight is a 16-bit number, which the distance
  // loop multiplies eight at a time; a step's weight is then within 1% of its share.
  static constexpr uint32_t kUnit = 1u << 14;

  SoundSpace();
  void add(int64_t identity, const Patch& patch);
  size_t size() const { return identities_.size(); }
  int64_t identity(size_t row) const { return identities_[row]; }
  int64_t tone_key(size_t row, Tone tone) const { return tone_keys_[row * 2 + (tone == Tone::Upper ? 0 : 1)]; }
  // The patches of each sound, given in id order.
  struct PatchOf {
    int64_t id;
    bool hidden;
  };
  void add_patch(int64_t identity, int64_t patch_id, bool hidden);
  const std::vector<PatchOf>& patches(size_t row) const { return patches_[row]; }
  // The row of a patch's sound; size() when none.
  size_t row_of_patch(int64_t patch_id) const;
  // For each row, 1 when its values meet every condition, else 0.
  std::vector<uint8_t> meets(const std::vector<Condition>& conditions) const;
  // The lowest `limit` ids of the patches whose row `meets` (hidden ones only with
  // `hidden`), in id order, and how many such patches there are in all.
  struct FirstPatches {
    std::vector<int64_t> ids;
    int64_t total = 0;
  };
  FirstPatches first_patches(const std::vector<uint8_t>& meets, bool hidden, size_t limit) const;

  uint32_t distance(const Patch& a, const Patch& b) const;
  // Every row's distance from `patch`, in row order.
  std::vector<uint32_t> distances(const Patch& patch) const;
  // The rows within `most` of each other, directly or through others, in groups of two or
  // more, each in row order.
  std::vector<std::vector<size_t>> groups_within(uint32_t most) const;

 private:
  uint32_t row_distance(const uint8_t* a, const uint8_t* b) const;
  std::vector<uint8_t> values_of(const Patch& patch) const;

  std::vector<int> bytes_;       // of each parameter, in the table's order
  std::vector<int16_t> half_;    // for differing at all
  std::vector<int16_t> step_;    // for each step of difference
  std::vector<uint8_t> values_;  // a row of every parameter's value a sound
  // The same values a parameter at a time (every row's value of the first parameter,
  // then of the second...), made at the first find by values: a condition then reads
  // one run of bytes rather than a byte of every row.
  mutable std::vector<uint8_t> columns_;
  std::vector<int64_t> identities_;
  std::vector<int64_t> tone_keys_;            // upper, lower a row
  std::unordered_map<int64_t, size_t> rows_;  // by identity
  std::vector<std::vector<PatchOf>> patches_;
  std::unordered_map<int64_t, size_t> patch_rows_;
  struct PatchAt {
    int64_t id;
    uint32_t row;
    bool hidden;
  };
  std::vector<PatchAt> by_id_;         // every patch, in id order
  std::vector<uint32_t> shown_, all_;  // how many patches a row has, hidden ones aside and all
};

inline double units(uint32_t distance) { return static_cast<double>(distance) / SoundSpace::kUnit; }

}  // namespace syxbox::library
