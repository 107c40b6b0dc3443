#include "library/sound_space.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <unordered_map>

#include "d50/parameters.h"

#include <utility>

namespace syxbox::library {

SoundSpace::SoundSpace() {
  for (const d50::Param& p : d50::kParams) {
    bytes_.push_back(p.byte());
    const bool label = p.field->shown == d50::Shown::Label;
    half_.push_back(static_cast<int16_t>(label ? kUnit : kUnit / 2));
    step_.push_back(static_cast<int16_t>(label || p.max() == 0 ? 0 : std::lround(kUnit / 2.0 / p.max())));
  }
}

std::vector<uint8_t> SoundSpace::values_of(const Patch& patch) const {
  std::vector<uint8_t> v;
  v.reserve(bytes_.size());
  for (const int b : bytes_) v.push_back(patch[static_cast<size_t>(b)]);
  return v;
}

void SoundSpace::add(int64_t identity, const Patch& patch) {
  const auto v = values_of(patch);
  values_.insert(values_.end(), v.begin(), v.end());
  rows_.emplace(identity, identities_.size());
  identities_.push_back(identity);
  for (const Tone tone : kTones) tone_keys_.push_back(library::tone_key(patch, tone));
  patches_.emplace_back();
  shown_.push_back(0);
  all_.push_back(0);
}

void SoundSpace::add_patch(int64_t identity, int64_t patch_id, bool hidden) {
  const auto it = rows_.find(identity);
  if (it == rows_.end()) return;
  patches_[it->second].push_back({patch_id, hidden});
  patch_rows_.emplace(patch_id, it->second);
  by_id_.push_back({patch_id, static_cast<uint32_t>(it->second), hidden});
  ++all_[it->second];
  if (!hidden) ++shown_[it->second];
}

size_t SoundSpace::row_of_patch(int64_t patch_id) const {
  const auto it = patch_rows_.find(patch_id);
  return it == patch_rows_.end() ? size() : it->second;
}

namespace {

// `meets[r]` kept only where `column[r] OP value`: a plain loop over bytes, which the
// compiler makes a vector loop.
template <typename Holds>
void narrow(std::vector<uint8_t>& meets, const uint8_t* column, Holds holds) {
  uint8_t* m = meets.data();
  const size_t n = meets.size();
  for (size_t r = 0; r < n; ++r) m[r] = static_cast<uint8_t>(m[r] & holds(static_cast<int>(column[r])));
}

}  // namespace

std::vector<uint8_t> SoundSpace::meets(const std::vector<Condition>& conditions) const {
  const size_t n = bytes_.size(), rows = size();
  if (columns_.size() != n * rows) {
    // A block of rows at a time, small enough to stay in the cache while each of its
    // parameters is written out as one run.
    constexpr size_t kBlock = 16;
    columns_.resize(n * rows);
    for (size_t from = 0; from < rows; from += kBlock) {
      const size_t to = std::min(rows, from + kBlock);
      for (size_t i = 0; i < n; ++i)
        for (size_t r = from; r < to; ++r) columns_[i * rows + r] = values_[r * n + i];
    }
  }
  std::vector<uint8_t> out(rows, 1);
  for (const Condition& c : conditions) {
    const uint8_t* column = columns_.data() + c.param * rows;
    const int v = c.value;
    using Op = Condition::Op;
    switch (c.op) {
      case Op::Equal: narrow(out, column, [v](int x) { return x == v; }); break;
      case Op::NotEqual: narrow(out, column, [v](int x) { return x != v; }); break;
      case Op::Less: narrow(out, column, [v](int x) { return x < v; }); break;
      case Op::LessOrEqual: narrow(out, column, [v](int x) { return x <= v; }); break;
      case Op::Greater: narrow(out, column, [v](int x) { return x > v; }); break;
      case Op::GreaterOrEqual: narrow(out, column, [v](int x) { return x >= v; }); break;
    }
  }
  return out;
}

SoundSpace::FirstPatches SoundSpace::first_patches(const std::vector<uint8_t>& meets, bool hidden, size_t limit) const {
  // The count from each row's patches, the page from the patches in id order as far as it
  // fills: neither reads every patch.
  FirstPatches out;
  const std::vector<uint32_t>& counts = hidden ? all_ : shown_;
  for (size_t r = 0; r < meets.size(); ++r) out.total += meets[r] * counts[r];
  for (size_t i = 0; i < by_id_.size() && out.ids.size() < std::min<size_t>(limit, static_cast<size_t>(out.total));
       ++i) {
    const PatchAt& p = by_id_[i];
    if (meets[p.row] && (hidden || !p.hidden)) out.ids.push_back(p.id);
  }
  return out;
}

bool parse_conditions(std::string_view text, std::vector<Condition>& out, std::string& why) {
  static constexpr std::pair<std::string_view, Condition::Op> kOps[] = {
      {"<=", Condition::Op::LessOrEqual}, {">=", Condition::Op::GreaterOrEqual},
      {"!=", Condition::Op::NotEqual},    {"=", Condition::Op::Equal},
      {"<", Condition::Op::Less},         {">", Condition::Op::Greater}};
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    const std::string_view term = text.substr(start, i - start);
    if (term.empty()) continue;
    const size_t at = term.find_first_of("=!<>");
    if (at == std::string_view::npos || at == 0)
      return why = std::string(term) + ": a term is NAME=VALUE (or !=, <, <=, >, >=)", false;
    Condition c;
    std::string_view rest = term.substr(at);
    for (const auto& [op, kind] : kOps)
      if (rest.starts_with(op)) {
        c.op = kind;
        rest = rest.substr(op.size());
        break;
      }
    const std::string_view name = term.substr(0, at);
    const d50::Param* p = d50::find_param(name);
    if (!p) return why = "no parameter is named " + std::string(name), false;
    if (!d50::parse_shown(*p, rest, c.value))
      return why = std::string(name) + ": " + (rest.empty() ? std::string("no value") : std::string(rest)) +
                   " is not one of " + d50::range_text(*p),
             false;
    c.param = static_cast<size_t>(p - d50::kParams.data());
    out.push_back(c);
  }
  return true;
}

uint32_t SoundSpace::row_distance(const uint8_t* a, const uint8_t* b) const {
  // Kept plain so that the compiler makes it a vector loop: this runs for every sound.
  const size_t n = bytes_.size();
  const int16_t* half = half_.data();
  const int16_t* step = step_.data();
  int32_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto d = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
    sum += static_cast<int16_t>(d) * step[i] + static_cast<int16_t>(d != 0) * half[i];
  }
  return static_cast<uint32_t>(sum);
}

uint32_t SoundSpace::distance(const Patch& a, const Patch& b) const {
  return row_distance(values_of(a).data(), values_of(b).data());
}

std::vector<uint32_t> SoundSpace::distances(const Patch& patch) const {
  const auto q = values_of(patch);
  const size_t n = bytes_.size();
  std::vector<uint32_t> out(size());
  for (size_t r = 0; r < size(); ++r) out[r] = row_distance(q.data(), values_.data() + r * n);
  return out;
}

namespace {

size_t root(std::vector<size_t>& parent, size_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

}  // namespace

std::vector<std::vector<size_t>> SoundSpace::groups_within(uint32_t most) const {
  // Each parameter that differs costs at least half a unit, so two sounds within `most`
  // differ in at most 2 x most parameters: split the parameters into one set more than
  // that, and two such sounds are alike in all of one set. Only sounds alike in a set are
  // compared.
  const size_t n = bytes_.size();
  const size_t sets = std::min<size_t>(n, static_cast<size_t>(most / (kUnit / 2)) + 1);
  std::vector<size_t> parent(size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  for (size_t set = 0; set < sets; ++set) {
    std::unordered_map<int64_t, std::vector<size_t>> alike;
    std::vector<uint8_t> part;
    for (size_t r = 0; r < size(); ++r) {
      part.clear();
      for (size_t i = set; i < n; i += sets) part.push_back(values_[r * n + i]);
      alike[content_hash(part.data(), part.size())].push_back(r);
    }
    for (const auto& [key, rows] : alike)
      for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j) {
          const size_t a = root(parent, rows[i]), b = root(parent, rows[j]);
          if (a != b && row_distance(values_.data() + rows[i] * n, values_.data() + rows[j] * n) <= most)
            parent[std::max(a, b)] = std::min(a, b);
        }
  }
  std::unordered_map<size_t, std::vector<size_t>> by_root;
  for (size_t r = 0; r < size(); ++r) by_root[root(parent, r)].push_back(r);
  std::vector<std::vector<size_t>> out;
  for (auto& [r, rows] : by_root)
    if (rows.size() > 1) out.push_back(std::move(rows));
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  return out;
}

}  // namespace syxbox::library
