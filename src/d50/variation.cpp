#include "d50/variation.h"

#include <algorithm>
#include <cmath>

namespace d50 {

namespace {

enum Kind : uint8_t { kPartial = 1, kCommon = 2, kPatchBlock = 4 };

Kind kind_of(Block block) {
  switch (block) {
    case Block::UpperCommon:
    case Block::LowerCommon: return kCommon;
    case Block::Patch: return kPatchBlock;
    default: return kPartial;
  }
}

bool is_upper(Block block) {
  return block == Block::UpperPartial1 || block == Block::UpperPartial2 || block == Block::UpperCommon;
}
bool is_lower(Block block) {
  return block == Block::LowerPartial1 || block == Block::LowerPartial2 || block == Block::LowerCommon;
}

// A field name within its block: the name itself, or a prefix ending in '.'.
bool matches(std::string_view name, std::string_view pattern) {
  if (pattern.back() == '.') return name.substr(0, pattern.size()) == pattern;
  return name == pattern;
}

struct Rule {
  std::string_view group;
  uint8_t kinds;
  std::string_view pattern;
};
constexpr Rule kRules[] = {
    {"structure", kCommon, "structure"},
    {"structure", kCommon, "partial.mute"},
    {"structure", kCommon, "partial.balance"},
    {"structure", kPatchBlock, "keymode"},
    {"structure", kPatchBlock, "split.point"},
    {"structure", kPatchBlock, "tone.balance"},
    {"pcm", kPartial, "wg.pcm.wave"},
    {"wave", kPartial, "wg.waveform"},
    {"wave", kPartial, "wg.pw."},
    {"pitch", kPartial, "wg.pitch."},
    {"pitch", kPartial, "wg.lfo.mode"},
    {"pitch", kPartial, "wg.penv.mode"},
    {"pitch", kPartial, "wg.bender.mode"},
    {"pitch", kCommon, "penv."},
    {"pitch", kCommon, "pitch."},
    {"pitch", kPatchBlock, "upper.keyshift"},
    {"pitch", kPatchBlock, "lower.keyshift"},
    {"pitch", kPatchBlock, "upper.fine"},
    {"pitch", kPatchBlock, "lower.fine"},
    {"tvf", kPartial, "tvf."},
    {"tva", kPartial, "tva."},
    {"lfo", kCommon, "lfo1."},
    {"lfo", kCommon, "lfo2."},
    {"lfo", kCommon, "lfo3."},
    {"eq", kCommon, "eq."},
    {"chorus", kCommon, "chorus."},
    {"reverb", kPatchBlock, "reverb."},
    {"control", kPatchBlock, "portamento."},
    {"control", kPatchBlock, "hold.mode"},
    {"control", kPatchBlock, "bender.range"},
    {"control", kPatchBlock, "aftertouch.bend"},
    {"control", kPatchBlock, "output.mode"},
    {"control", kPatchBlock, "volume"},
    {"control", kPatchBlock, "chase."},
    {"control", kPatchBlock, "midi."},
};

constexpr std::string_view kChoices[] = {
    "wg.lfo.mode",    "wg.penv.mode",  "wg.bender.mode", "wg.waveform",     "wg.pcm.wave",      "wg.pw.lfo.select",
    "tvf.bias.point", "tvf.env.end",   "tvf.lfo.select", "tva.bias.point",  "tva.env.end",      "tva.lfo.select",
    "structure",      "lfo1.waveform", "lfo1.sync",      "lfo2.waveform",   "lfo2.sync",        "lfo3.waveform",
    "lfo3.sync",      "chorus.type",   "partial.mute",   "keymode",         "portamento.mode",  "hold.mode",
    "output.mode",    "reverb.type",   "chase.mode",     "midi.tx.channel", "midi.rx.separate", "midi.tx.program",
};

Groups names_bit() { return group_bit("names"); }

const Param& param(Block block, std::string_view field) {
  for (const Param& p : kParams)
    if (p.block == block && p.field->name == field) return p;
  return kParams[0];  // every name asked for here is in the table
}

uint8_t& at(Patch& patch, const Param& p) { return patch[p.byte()]; }

// The key modes that play from one channel: whole, dual, split and their -S forms (the
// separate modes want the lower tone on a channel of its own).
constexpr uint8_t kOneChannelModes[] = {0, 1, 2, 4, 5, 6, 7};

int fresh_choice(Rng& rng, const Param& p) {
  if (p.field->name == "keymode") return kOneChannelModes[rng.below(std::size(kOneChannelModes))];
  // Partial mute is a bit a partial, set where it sounds: 0 would silence the tone.
  if (p.field->name == "partial.mute") return 1 + static_cast<int>(rng.below(3));
  return static_cast<int>(rng.below(p.max() + 1));
}

// Amounts and places as millionths, so that everything after is whole numbers: the same on
// every machine whatever its floating point does.
constexpr int64_t kWhole = 1000000;
int64_t millionths(double x) { return std::llround(std::clamp(x, 0.0, 1.0) * kWhole); }

// n x part / kWhole, rounded half away from zero.
int64_t share(int64_t n, int64_t part) {
  const int64_t d = n * part;
  return d >= 0 ? (d + kWhole / 2) / kWhole : -((-d + kWhole / 2) / kWhole);
}
int lerp(int a, int b, int64_t t) { return a + static_cast<int>(share(b - a, t)); }

void put_names(Patch& patch, std::string_view name) {
  put_name(patch, kNameFields[0], name);
  put_name(patch, kNameFields[1], "Upper");
  put_name(patch, kNameFields[2], "Lower");
}

// What randomize has made is set so that it plays, by the values it is free to change.
class Playable {
 public:
  Playable(Patch& patch, Rng& rng, Groups keep) : patch_(patch), rng_(rng), keep_(keep) {}

  void make() {
    const Param& mode = param(Block::Patch, "keymode");
    if (free(mode) && (at(patch_, mode) == 3 || at(patch_, mode) == 8)) set(mode, fresh_choice(rng_, mode));
    const int m = at(patch_, mode);
    const bool whole = m == 0 || m == 4;
    at_least(param(Block::Patch, "volume"), 70);
    if (m == 2 || m == 6 || m == 7) within(param(Block::Patch, "split.point"), 12, 36);  // C3 to C5
    if (!whole) within(param(Block::Patch, "tone.balance"), 25, 75);
    tone(Block::UpperCommon, Block::UpperPartial1, Block::UpperPartial2, "upper");
    if (!whole) tone(Block::LowerCommon, Block::LowerPartial1, Block::LowerPartial2, "lower");
  }

 private:
  bool free(const Param& p) const { return !in_groups(p, keep_); }
  void set(const Param& p, int v) {
    if (free(p)) at(patch_, p) = static_cast<uint8_t>(v);
  }
  void within(const Param& p, int lo, int hi) {
    const int v = at(patch_, p);
    if (v < lo || v > hi) set(p, lo + static_cast<int>(rng_.below(hi - lo + 1)));
  }
  void at_least(const Param& p, int lo) { within(p, lo, p.max()); }

  void tone(Block common, Block p1, Block p2, std::string_view side) {
    const Param& mute = param(common, "partial.mute");
    if (at(patch_, mute) == 0) set(mute, fresh_choice(rng_, mute));
    if (at(patch_, mute) == 3) within(param(common, "partial.balance"), 25, 75);
    const Param& shift = param(Block::Patch, std::string(side) + ".keyshift");
    within(shift, 12, 36);  // an octave either way
    for (int bit = 0; bit < 2; ++bit) {
      if (!(at(patch_, mute) & (1 << bit))) continue;
      const Block b = bit ? p2 : p1;
      within(param(b, "wg.pitch.coarse"), 24, 48);  // C3 to C5
      at_least(param(b, "tvf.cutoff"), 40);
      at_least(param(b, "tva.level"), 60);
      within(param(b, "tva.env.t1"), 0, 40);
      const Param& sustain = param(b, "tva.env.sustain");
      const Param& l1 = param(b, "tva.env.l1");
      if (at(patch_, sustain) < 40 && at(patch_, l1) < 40) at_least(l1, 60);
    }
  }

  Patch& patch_;
  Rng& rng_;
  Groups keep_;
};

}  // namespace

uint64_t Rng::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int64_t Rng::below(int64_t n) { return n <= 1 ? 0 : static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }

Groups group_bit(std::string_view name) {
  for (size_t i = 0; i < std::size(kGroups); ++i)
    if (kGroups[i].name == name) return Groups{1} << i;
  return 0;
}

bool in_groups(const Param& p, Groups groups) {
  if ((groups & group_bit("upper")) && is_upper(p.block)) return true;
  if ((groups & group_bit("lower")) && is_lower(p.block)) return true;
  const uint8_t kind = kind_of(p.block);
  for (const Rule& r : kRules)
    if ((groups & group_bit(r.group)) && (r.kinds & kind) && matches(p.field->name, r.pattern)) return true;
  return false;
}

bool is_choice(const Param& p) {
  return std::find(std::begin(kChoices), std::end(kChoices), p.field->name) != std::end(kChoices);
}

void clamp_values(Patch& patch) {
  for (const Param& p : kParams) at(patch, p) = static_cast<uint8_t>(std::min(value_of(patch, p), p.max()));
}

std::string default_name(uint64_t seed) { return ("Random " + std::to_string(seed)).substr(0, kPatchNameChars); }

Patch randomize(uint64_t seed, const Patch* from, double amount_, Groups keep, std::string_view name) {
  Rng rng(seed);
  int64_t amount = millionths(amount_);
  Patch out{};
  if (from) {
    out = *from;
    clamp_values(out);
  } else {
    amount = kWhole;
    keep = 0;
  }
  for (const Param& p : kParams) {
    // Drawn for every parameter, kept or not, so a keep leaves the others' draws as they were.
    const int drawn = is_choice(p) ? fresh_choice(rng, p) : static_cast<int>(rng.below(p.max() + 1));
    const int64_t chance = rng.below(kWhole);
    if (in_groups(p, keep)) continue;
    if (is_choice(p)) {
      if (chance < amount) at(out, p) = static_cast<uint8_t>(drawn);
    } else {
      at(out, p) = static_cast<uint8_t>(lerp(at(out, p), drawn, amount));
    }
  }
  Playable(out, rng, keep).make();
  if (!(keep & names_bit())) put_names(out, name.empty() ? default_name(seed) : std::string(name));
  else if (!name.empty()) put_name(out, kNameFields[0], name);
  return out;
}

Patch mutate(uint64_t seed, const Patch& patch, double amount_, Groups keep) {
  Rng rng(seed);
  const int64_t amount = millionths(amount_);
  Patch out = patch;
  clamp_values(out);
  for (const Param& p : kParams) {
    const uint64_t draw = rng.next();
    const int64_t chance = rng.below(10 * kWhole);
    if (in_groups(p, keep)) continue;
    if (is_choice(p)) {
      if (chance < amount) at(out, p) = static_cast<uint8_t>(fresh_choice(rng, p));
      continue;
    }
    const int reach = static_cast<int>(share(p.max(), amount));
    if (reach == 0) continue;
    const int step = static_cast<int>(draw % static_cast<uint64_t>(2 * reach + 1)) - reach;
    at(out, p) = static_cast<uint8_t>(std::clamp(at(out, p) + step, 0, p.max()));
  }
  return out;
}

Patch blend(uint64_t seed, const Patch& a, const Patch& b, double at_) {
  Rng rng(seed);
  const int64_t t = millionths(at_);
  Patch ca = a, cb = b;
  clamp_values(ca);
  clamp_values(cb);
  Patch out = t < kWhole / 2 ? ca : cb;
  for (const Param& p : kParams) {
    const int va = value_of(ca, p), vb = value_of(cb, p);
    if (is_choice(p)) at(out, p) = static_cast<uint8_t>(rng.below(kWhole) < t ? vb : va);
    else at(out, p) = static_cast<uint8_t>(lerp(va, vb, t));
  }
  return out;
}

}  // namespace d50
