// The generators against the parameter list written out apart (parameter_facts.h): what
// they make is within every range, plays, keeps what it is told to keep, and follows from
// the seed alone.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "d50/parameter_facts.h"
#include "d50/variation.h"

namespace {

using d50::Patch;

// Every value of the list at or below its maximum, every name character one of the set.
std::string first_fault(const Patch& p) {
  for (int k = 0; k < d50::kPatchBytes; ++k) {
    const int max = d50_facts::max_at(k);
    if (max != d50_facts::kNotAParameter && p[k] > max)
      return "byte " + std::to_string(k) + " is " + std::to_string(p[k]) + " > " + std::to_string(max);
    if (d50_facts::is_name_byte(k) && p[k] > d50::kNameCodeMax) return "name byte " + std::to_string(k);
  }
  return "";
}

// A patch of values chosen here, spread over each range; bytes that are no parameters 0x55.
Patch chosen(int seed) {
  Patch p{};
  for (int k = 0; k < d50::kPatchBytes; ++k) {
    const int max = d50_facts::max_at(k);
    if (d50_facts::is_name_byte(k)) p[k] = (k * 7 + seed) % 64;
    else p[k] = max == d50_facts::kNotAParameter ? 0x55 : (k * 13 + seed * 5) % (max + 1);
  }
  p[6 * 64 + 18] = static_cast<uint8_t>(seed % 3);  // key mode whole, dual or split
  return p;
}

const d50::Param& param(const char* name) { return *d50::find_param(name); }
int value(const Patch& p, const char* name) { return p[param(name).byte()]; }

TEST(D50Variation, TheGeneratorIsSplitmix64) {
  // Its published first outputs from seed 0.
  d50::Rng rng(0);
  EXPECT_EQ(0xE220A8397B1DCDAFull, rng.next());
  EXPECT_EQ(0x6E789E6AA1B965F4ull, rng.next());
  EXPECT_EQ(0x06C45D188009454Full, rng.next());
}

TEST(D50Variation, RandomizeFollowsTheSeedAloneAndEachResultIsInRangeAndPlays) {
  EXPECT_EQ(d50::randomize(7, nullptr, 1, 0, ""), d50::randomize(7, nullptr, 1, 0, ""));
  EXPECT_NE(d50::randomize(7, nullptr, 1, 0, ""), d50::randomize(8, nullptr, 1, 0, ""));
  const Patch base = chosen(1);
  std::set<int> modes, structures;
  for (uint64_t seed = 0; seed < 1000; ++seed) {
    for (const Patch* from : {static_cast<const Patch*>(nullptr), &base}) {
      const Patch p = d50::randomize(seed, from, 0.7, 0, "");
      ASSERT_EQ("", first_fault(p)) << "seed " << seed;
      const int mode = value(p, "patch.keymode");
      modes.insert(mode);
      structures.insert(value(p, "upper.common.structure"));
      ASSERT_TRUE(mode != 3 && mode != 8) << "a separate mode wants a second channel, seed " << seed;
      ASSERT_GE(value(p, "patch.volume"), 70) << seed;
      const bool whole = mode == 0 || mode == 4;
      for (const char* tone : {"upper", "lower"}) {
        if (whole && tone[0] == 'l') continue;
        const int mute = value(p, (std::string(tone) + ".common.partial.mute").c_str());
        ASSERT_NE(0, mute) << tone << " silent, seed " << seed;
        for (int partial = 1; partial <= 2; ++partial) {
          if (!(mute & (1 << (partial - 1)))) continue;
          const std::string at = std::string(tone) + ".p" + std::to_string(partial) + ".tva.";
          ASSERT_GE(value(p, (at + "level").c_str()), 60) << at << seed;
          ASSERT_TRUE(value(p, (at + "env.l1").c_str()) >= 40 || value(p, (at + "env.sustain").c_str()) >= 40)
              << at << seed;
        }
      }
    }
  }
  EXPECT_EQ((std::set<int>{0, 1, 2, 4, 5, 6, 7}), modes);
  EXPECT_EQ(7u, structures.size());
  // A patch past its ranges is brought in.
  Patch damaged = base;
  damaged[4 * 64 + 35] = 127;
  EXPECT_EQ("", first_fault(d50::randomize(3, &damaged, 0, d50::group_bit("tva"), "")));
}

TEST(D50Variation, EveryParameterIsInOneGroupOfAKindAndKeptGroupsStayAsTheyWere) {
  for (const d50::Param& p : d50::kParams) {
    int groups = 0;
    for (const d50::Group& g : d50::kGroups)
      if (g.name != "upper" && g.name != "lower" && g.name != "names")
        groups += d50::in_groups(p, d50::group_bit(g.name));
    EXPECT_EQ(1, groups) << d50::param_name(p);
  }
  struct Case {
    const char* keep;
    std::vector<const char*> kept;   // names that stay
    std::vector<const char*> moved;  // names that must be free (some seed changes them)
  };
  const Case cases[] = {
      {"structure",
       {"upper.common.structure", "lower.common.partial.mute", "patch.keymode", "patch.split.point"},
       {"upper.p1.wg.pcm.wave", "upper.p1.tvf.cutoff"}},
      {"pcm", {"upper.p1.wg.pcm.wave", "lower.p2.wg.pcm.wave"}, {"upper.common.structure", "upper.p1.wg.waveform"}},
      {"tvf", {"upper.p1.tvf.cutoff", "lower.p2.tvf.env.t3", "upper.p2.tvf.bias.point"}, {"upper.p1.tva.env.t3"}},
      {"upper", {"upper.p1.tvf.cutoff", "upper.common.lfo1.rate", "upper.p2.tva.level"}, {"lower.p1.tvf.cutoff"}},
      {"pitch", {"upper.p1.wg.pitch.coarse", "lower.common.penv.l1", "patch.upper.keyshift"}, {"patch.volume"}},
  };
  const Patch base = chosen(2);
  for (const Case& c : cases) {
    std::set<std::string> changed;
    for (uint64_t seed = 0; seed < 50; ++seed) {
      const Patch p = d50::randomize(seed, &base, 1, d50::group_bit(c.keep), "");
      for (const char* name : c.kept) ASSERT_EQ(value(base, name), value(p, name)) << c.keep << " " << name;
      for (const char* name : c.moved)
        if (value(base, name) != value(p, name)) changed.insert(name);
    }
    EXPECT_EQ(c.moved.size(), changed.size()) << c.keep;
  }
  // Names: kept with the group, else the name given (or the seed's), the tones named plainly.
  const Patch kept = d50::randomize(5, &base, 1, d50::group_bit("names"), "");
  for (const d50::NameField& n : d50::kNameFields) EXPECT_EQ(d50::name_of(base, n), d50::name_of(kept, n));
  const Patch named = d50::randomize(5, &base, 1, 0, "Glass Bell");
  EXPECT_EQ("Glass Bell        ", d50::name_of(named, d50::kNameFields[0]));
  EXPECT_EQ("Upper     ", d50::name_of(named, d50::kNameFields[1]));
  EXPECT_EQ("Random 5          ", d50::name_of(d50::randomize(5, nullptr, 1, 0, ""), d50::kNameFields[0]));
}

TEST(D50Variation, MutateMovesContinuousValuesALittleAndChoicesRarely) {
  const Patch base = chosen(3);
  EXPECT_EQ(base, d50::mutate(9, base, 0, 0));
  int choice_changes = 0, choices = 0;
  bool moved = false;
  for (uint64_t seed = 0; seed < 200; ++seed) {
    const Patch p = d50::mutate(seed, base, 0.1, d50::group_bit("names"));
    ASSERT_EQ("", first_fault(p));
    for (int k = 0; k < d50::kPatchBytes; ++k)
      if (!d50::param_at(k)) {
        ASSERT_EQ(base[k], p[k]) << "byte " << k << " is no parameter, or a name";
      }
    for (const d50::Param& q : d50::kParams) {
      const int a = base[q.byte()], b = p[q.byte()];
      if (d50::is_choice(q)) {
        ++choices;
        choice_changes += a != b;
      } else {
        ASSERT_LE(std::abs(a - b), (q.max() + 5) / 10) << d50::param_name(q);
        moved |= a != b;
      }
    }
  }
  EXPECT_TRUE(moved);
  EXPECT_GT(choice_changes, 0);
  EXPECT_LT(choice_changes * 50, choices);  // 1 in 100 asked for; under 1 in 50
}

TEST(D50Variation, BlendIsAAtZeroBAtOneAndBetweenThemOnTheWay) {
  const Patch a = chosen(4), b = chosen(11);
  EXPECT_EQ(a, d50::blend(1, a, b, 0));
  EXPECT_EQ(b, d50::blend(1, a, b, 1));
  // A morph's steps: each continuous value between, each choice switching from a's to b's
  // once and for all.
  std::vector<Patch> steps;
  for (int i = 0; i <= 10; ++i) steps.push_back(d50::blend(77, a, b, i / 10.0));
  for (const d50::Param& q : d50::kParams) {
    const int va = a[q.byte()], vb = b[q.byte()];
    int switches = 0;
    for (int i = 0; i <= 10; ++i) {
      const int v = steps[i][q.byte()];
      if (d50::is_choice(q)) {
        ASSERT_TRUE(v == va || v == vb) << d50::param_name(q);
        if (i && v != steps[i - 1][q.byte()]) ++switches;
      } else {
        ASSERT_GE(v, std::min(va, vb)) << d50::param_name(q);
        ASSERT_LE(v, std::max(va, vb)) << d50::param_name(q);
        if (i) {
          ASSERT_LE(std::abs(v - steps[i - 1][q.byte()]), (std::abs(va - vb) + 9) / 10 + 1) << d50::param_name(q);
        }
      }
    }
    if (d50::is_choice(q)) {
      ASSERT_LE(switches, 1) << d50::param_name(q);
    }
  }
  EXPECT_EQ(d50::name_of(a, d50::kNameFields[0]), d50::name_of(steps[4], d50::kNameFields[0]));
  EXPECT_EQ(d50::name_of(b, d50::kNameFields[0]), d50::name_of(steps[6], d50::kNameFields[0]));
}

}  // namespace
