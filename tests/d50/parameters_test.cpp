// The parameter table against the instrument's parameter list, written out apart in
// parameter_facts.h: every byte it calls a parameter is in the table once, with its
// maximum; names are unique; values shown as the instrument shows them and read back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "d50/parameter_facts.h"
#include "d50/parameters.h"

namespace {

TEST(D50Parameters, EveryParameterByteOfTheListIsInTheTableOnceWithItsMaximum) {
  std::set<int> bytes;
  for (const d50::Param& p : d50::kParams) {
    EXPECT_TRUE(bytes.insert(p.byte()).second) << "byte " << p.byte() << " twice";
    EXPECT_EQ(d50_facts::max_at(p.byte()), p.max()) << d50::param_name(p);
  }
  for (int k = 0; k < 448; ++k) {
    const bool listed = d50_facts::max_at(k) != d50_facts::kNotAParameter;
    EXPECT_EQ(listed, bytes.count(k) == 1) << "byte " << k;
    EXPECT_EQ(listed, d50::param_at(k) != nullptr) << "byte " << k;
    if (listed) {
      EXPECT_EQ(k, d50::param_at(k)->byte());
    }
  }
  // The names cover the rest of what the list holds.
  for (int k = 0; k < 448; ++k) {
    bool in_name = false;
    for (const d50::NameField& n : d50::kNameFields)
      in_name |= k >= d50::block_start(n.block) && k < d50::block_start(n.block) + n.chars;
    EXPECT_EQ(d50_facts::is_name_byte(k), in_name) << "byte " << k;
  }
  EXPECT_EQ(nullptr, d50::param_at(-1));
  EXPECT_EQ(nullptr, d50::param_at(448));
}

TEST(D50Parameters, NamesAreUniqueDottedAndFoundAgain) {
  std::set<std::string> names;
  for (const d50::NameField& n : d50::kNameFields) names.insert(std::string(n.name));
  for (const d50::Param& p : d50::kParams) {
    const std::string name = d50::param_name(p);
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789."), std::string::npos) << name;
    EXPECT_EQ(&p, d50::find_param(name)) << name;
  }
  for (const char* wrong : {"", "patch", "patch.", "upper.p1.tvf", "upper.p1.tvf.cutoffx", "upper.p3.tvf.cutoff",
                            "Upper.p1.tvf.cutoff", "patch.name"})
    EXPECT_EQ(nullptr, d50::find_param(wrong)) << wrong;
}

// Chosen from the list: block (0-6 in patch order), offset, maximum.
TEST(D50Parameters, NamedParametersSitWhereTheListPutsThem) {
  struct Case {
    const char* name;
    int block, offset, max;
  };
  const Case cases[] = {
      {"upper.p1.tvf.cutoff", 0, 13, 100},     {"upper.p1.wg.pitch.coarse", 0, 0, 72},
      {"upper.p2.wg.pcm.wave", 1, 7, 99},      {"upper.common.structure", 2, 10, 6},
      {"upper.common.lfo1.rate", 2, 26, 100},  {"upper.common.lfo1.sync", 2, 28, 2},
      {"upper.common.lfo2.sync", 2, 32, 1},    {"upper.common.chorus.type", 2, 42, 7},
      {"lower.p1.tvf.resonance", 3, 14, 30},   {"lower.p2.tva.level", 4, 35, 100},
      {"lower.p2.tva.bias.level", 4, 38, 12},  {"lower.common.structure", 5, 10, 6},
      {"lower.common.penv.t4", 5, 16, 50},     {"lower.common.eq.high.freq", 5, 39, 21},
      {"lower.common.partial.mute", 5, 46, 3}, {"patch.keymode", 6, 18, 8},
      {"patch.split.point", 6, 19, 60},        {"patch.reverb.type", 6, 30, 31},
      {"patch.midi.tx.program", 6, 39, 100},
  };
  for (const Case& c : cases) {
    const d50::Param* p = d50::find_param(c.name);
    ASSERT_NE(nullptr, p) << c.name;
    EXPECT_EQ(c.block * 64 + c.offset, p->byte()) << c.name;
    EXPECT_EQ(c.max, p->max()) << c.name;
  }
}

TEST(D50Parameters, ValuesAreShownAsTheInstrumentShowsThem) {
  struct Case {
    const char* name;
    int value;
    const char* shown;
  };
  const Case cases[] = {
      {"upper.common.structure", 0, "1"},
      {"lower.common.structure", 6, "7"},
      {"patch.reverb.type", 0, "1"},
      {"patch.reverb.type", 31, "32"},
      {"patch.keymode", 0, "WHOLE"},
      {"patch.keymode", 2, "SPLIT"},
      {"patch.keymode", 6, "SPLIT-US"},
      {"patch.keymode", 8, "SEPARATE-S"},
      {"upper.p1.wg.waveform", 0, "SQU"},
      {"lower.p2.wg.waveform", 1, "SAW"},
      {"upper.p1.wg.pitch.coarse", 0, "C1"},
      {"upper.p1.wg.pitch.coarse", 36, "C4"},
      {"upper.p1.wg.pitch.coarse", 37, "C#4"},
      {"upper.p1.wg.pitch.coarse", 72, "C7"},
      {"patch.split.point", 0, "C2"},
      {"patch.split.point", 60, "C7"},
      {"upper.p1.tvf.bias.point", 0, "<A1"},
      {"upper.p1.tvf.bias.point", 63, "<C7"},
      {"lower.p1.tva.bias.point", 64, ">A1"},
      {"lower.p1.tva.bias.point", 127, ">C7"},
      {"upper.p1.wg.pitch.fine", 0, "-50"},
      {"upper.p1.wg.pitch.fine", 50, "0"},
      {"upper.p1.wg.pitch.fine", 100, "+50"},
      {"patch.upper.keyshift", 12, "-12"},
      {"patch.lower.keyshift", 48, "+24"},
      {"upper.p2.wg.pw.velocity", 14, "+7"},
      {"upper.p2.wg.pcm.wave", 0, "1"},
      {"upper.p2.wg.pcm.wave", 99, "100"},
      {"lower.p1.tva.bias.level", 0, "-12"},
      {"lower.p1.tva.bias.level", 12, "0"},
      {"upper.common.lfo1.waveform", 3, "RND"},
      {"upper.common.penv.l0", 0, "-50"},
      {"upper.p1.tvf.cutoff", 64, "64"},
      {"upper.p1.tva.level", 101, "101"},  // past the maximum
      {"patch.keymode", 9, "9"},
  };
  for (const Case& c : cases) {
    const d50::Param* p = d50::find_param(c.name);
    ASSERT_NE(nullptr, p) << c.name;
    EXPECT_EQ(c.shown, d50::shown_text(*p, c.value)) << c.name << " " << c.value;
  }
}

TEST(D50Parameters, EveryValueOfEveryParameterReadsBackFromItsShownText) {
  for (const d50::Param& p : d50::kParams)
    for (int v = 0; v <= p.max(); ++v) {
      int back = -1;
      EXPECT_TRUE(d50::parse_shown(p, d50::shown_text(p, v), back)) << d50::param_name(p) << " " << v;
      EXPECT_EQ(v, back) << d50::param_name(p);
    }
}

TEST(D50Parameters, TextsOutsideTheRangeOrNotOfTheKindAreRefused) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case refused[] = {
      {"upper.p1.tvf.cutoff", "101"},
      {"upper.p1.tvf.cutoff", "-1"},
      {"upper.p1.tvf.cutoff", ""},
      {"upper.p1.tvf.cutoff", "6 4"},
      {"upper.p1.tvf.cutoff", "+-4"},
      {"upper.p1.tvf.cutoff", "0x10"},
      {"upper.common.structure", "0"},
      {"upper.common.structure", "8"},
      {"patch.reverb.type", "33"},
      {"patch.keymode", "SPLIT-X"},
      {"patch.keymode", "2"},
      {"upper.p1.wg.pitch.fine", "+51"},
      {"upper.p1.wg.pitch.coarse", "B0"},
      {"upper.p1.wg.pitch.coarse", "C#7"},
      {"upper.p1.wg.pitch.coarse", "H2"},
      {"upper.p1.tvf.bias.point", "A1"},
      {"upper.p1.tvf.bias.point", "<G#1"},
      {"upper.p1.tvf.bias.point", ">C#7"},
      {"lower.p1.tva.bias.level", "+1"},
  };
  for (const Case& c : refused) {
    int v = 42;
    EXPECT_FALSE(d50::parse_shown(*d50::find_param(c.name), c.text, v)) << c.name << " " << c.text;
    EXPECT_EQ(42, v);
  }
  int v = -1;
  EXPECT_TRUE(d50::parse_shown(*d50::find_param("patch.keymode"), "split-us", v));
  EXPECT_EQ(6, v);
  EXPECT_TRUE(d50::parse_shown(*d50::find_param("upper.p1.wg.pitch.fine"), "12", v));
  EXPECT_EQ(62, v);
}

TEST(D50Parameters, RangesAreToldInShownValues) {
  EXPECT_EQ("SQU, SAW", d50::range_text(*d50::find_param("upper.p1.wg.waveform")));
  EXPECT_EQ("-7 to +7", d50::range_text(*d50::find_param("upper.p1.tvf.bias.level")));
  EXPECT_EQ("C1 to C7", d50::range_text(*d50::find_param("lower.p2.wg.pitch.coarse")));
  EXPECT_EQ("1 to 7", d50::range_text(*d50::find_param("lower.common.structure")));
  EXPECT_EQ("0 to 100", d50::range_text(*d50::find_param("lower.p2.tva.level")));
}

TEST(D50Parameters, OnlyValuesAboveTheirMaximumAreFoundPastTheirRange) {
  std::array<uint8_t, 448> patch{};
  EXPECT_TRUE(d50::values_past_range(patch).empty());
  patch[4 * 64 + 35] = 101;  // lower partial 2, TVA level (max 100)
  patch[2 * 64 + 10] = 6;    // upper structure at its maximum
  patch[0 * 64 + 60] = 127;  // past the partial's last parameter: not one
  patch[6 * 64 + 0] = 99;    // a name code
  const auto past = d50::values_past_range(patch);
  ASSERT_EQ(1u, past.size());
  EXPECT_EQ("lower.p2.tva.level", d50::param_name(*past[0].param));
  EXPECT_EQ(101, past[0].value);
}

TEST(D50Parameters, NamesAreWrittenInTheCharacterSetOrNotAtAll) {
  std::array<uint8_t, 448> patch{};
  const d50::NameField& tone = *d50::find_name_field("lower.common.name");
  EXPECT_TRUE(d50::put_name(patch, tone, "Saw-09 z"));
  const uint8_t expected[10] = {19, 27, 49, 63, 62, 61, 0, 52, 0, 0};  // S a w - 0 9 space z
  for (int c = 0; c < 10; ++c) EXPECT_EQ(expected[c], patch[5 * 64 + c]) << c;
  EXPECT_EQ("Saw-09 z  ", d50::name_of(patch, tone));
  const std::array<uint8_t, 448> before = patch;
  for (const char* wrong : {"Saw_Lead", "Eleven char", "Caf\xc3\xa9"}) {
    EXPECT_FALSE(d50::put_name(patch, tone, wrong)) << wrong;
    EXPECT_EQ(before, patch);
  }
}

}  // namespace
