// New patches from old ones: randomize, mutate, blend and morph, each from a seed, so the
// same seed gives the same bytes on any machine and with any standard library. Every value
// of a result is within its parameter's range. The command line and an editor screen both
// call these.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "d50/parameters.h"

namespace d50 {

using Patch = std::array<uint8_t, kPatchBytes>;

// splitmix64, written out: its sequence is fixed by the seed alone.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  int64_t below(int64_t n);  // 0 to n - 1
 private:
  uint64_t state_;
};

// Groups of parameters, by their dotted names, that randomize and mutate can leave as they
// are: a set of them is a mask of their bits.
struct Group {
  std::string_view name;
  std::string_view holds;  // as --help says it
};
inline constexpr Group kGroups[] = {
    {"structure", "structures, partial mute, key mode, split point, balances"},
    {"pcm", "the partials' PCM wave numbers"},
    {"wave", "the partials' waveforms and pulse widths"},
    {"pitch", "WG pitch, P-ENV, pitch modulation, key shift, fine tune"},
    {"tvf", "the partials' filters and their envelopes"},
    {"tva", "the partials' levels and their envelopes"},
    {"lfo", "the tones' three LFOs"},
    {"eq", "the tones' equalizers"},
    {"chorus", "the tones' chorus"},
    {"reverb", "reverb type and balance"},
    {"control", "portamento, hold, bend ranges, output, volume, chase, MIDI"},
    {"upper", "the upper tone: its common block and partials"},
    {"lower", "the lower tone: its common block and partials"},
    {"names", "the patch name and both tone names"},
};
using Groups = uint32_t;
// The group's bit, 0 for a name that is none.
Groups group_bit(std::string_view name);
bool in_groups(const Param& p, Groups groups);

// A value picked from a list (a label, a mode, a wave number, a key mode), which a move by
// one does not make a little different; everything else is continuous.
bool is_choice(const Param& p);

// Every value past its maximum brought to it.
void clamp_values(Patch& patch);

// Without `from`: every value drawn afresh (amount and keep unused). With it: each value
// not kept moves from the patch's toward a fresh draw by amount (0 to 1), each choice is
// drawn afresh with that chance. Then what is not kept is set so that the patch plays:
// neither tone playing nothing, levels heard, no key mode that needs a second channel.
// Names: kept with `from` and the names group, else `name` (blank: "Random SEED") and
// "Upper"/"Lower" for the tones.
Patch randomize(uint64_t seed, const Patch* from, double amount, Groups keep, std::string_view name);

// Each continuous value not kept moved by up to amount (0 to 1) of its range; a choice
// drawn afresh with a tenth of that chance. Amount 0 gives the patch back. Names kept.
Patch mutate(uint64_t seed, const Patch& patch, double amount, Groups keep);

// Each continuous value at `at` (0 to 1) of the way from a to b, each choice from one of
// them (from b when at passes a draw of the seed made once a parameter, so a morph's steps
// switch each choice once); names and the bytes that are no parameters from the nearer of
// the two. At 0 it is a, at 1 b.
Patch blend(uint64_t seed, const Patch& a, const Patch& b, double at);

// "Random 7".
std::string default_name(uint64_t seed);

}  // namespace d50
