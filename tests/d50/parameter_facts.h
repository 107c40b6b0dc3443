// The parameter list of the D-50 as its published tables give it, written out here apart
// from the code: for each kind of block, the maximum of the parameter at each offset (-1:
// no parameter there), and the name's length. A patch is blocks upper partial 1, upper
// partial 2, upper common, lower partial 1, lower partial 2, lower common, patch.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace d50_facts {

constexpr int kNotAParameter = -1;

struct BlockKind {
  int name_chars;           // bytes 0 to name_chars - 1 hold a name
  std::vector<int> maxima;  // from offset name_chars on; past its end, nothing
};

inline const BlockKind& partial() {
  static const BlockKind k{0, {72,  100, 16, 3,   2,   2,   1,   99,  100, 14,  5,   100, 14,  100, 30, 14,  127, 14,
                               100, 100, 4,  4,   100, 100, 100, 100, 100, 100, 100, 100, 100, 1,   5,  100, 14,  100,
                               100, 127, 12, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1,   4,   4,  5,   100, 14}};
  return k;
}
inline const BlockKind& common() {
  static const BlockKind k{10,
                           {6, 2,   4,   50, 50, 50,  50,  100, 100, 100, 100, 100, 100, 100, 100, 3,   100, 100, 2,
                            3, 100, 100, 1,  3,  100, 100, 1,   15,  24,  21,  8,   24,  7,   100, 100, 100, 3,   100}};
  return k;
}
inline const BlockKind& patch_block() {
  static const BlockKind k{
      18, {8, 60, 2, 2, 48, 48, 100, 100, 12, 24, 100, 3, 31, 100, 100, 100, 2, 100, 100, 16, 16, 100}};
  return k;
}
inline const BlockKind& kind_of_block(int block) {
  if (block == 2 || block == 5) return common();
  if (block == 6) return patch_block();
  return partial();
}

// The maximum of the parameter at byte k (0-447) of a patch, or kNotAParameter.
inline int max_at(int k) {
  const BlockKind& kind = kind_of_block(k / 64);
  const int offset = k % 64 - kind.name_chars;
  if (offset < 0 || offset >= static_cast<int>(kind.maxima.size())) return kNotAParameter;
  return kind.maxima[offset];
}
inline bool is_name_byte(int k) { return k % 64 < kind_of_block(k / 64).name_chars; }

}  // namespace d50_facts
