// randomize, mutate, blend and morph on files made here from values chosen by the test
// (within each range of the parameter list, d50/parameter_facts.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/app_fixture.h"
#include "d50/parameter_facts.h"
#include "formats/bank_fixture.h"

namespace {

using namespace formats_test;
using app_test::Result;

class VariationCommands : public app_test::CommandLineTest {};

// Patch p of valid_area(seed): every value within its range, a name of the set.
Bytes patch(int seed, int p) { return patch_bytes(valid_area(seed), p); }

std::string seed_said(const std::string& err) {
  const size_t at = err.find("seed ");
  return at == std::string::npos ? "" : err.substr(at + 5, err.find('\n', at) - at - 5);
}

TEST_F(VariationCommands, RandomizeWithASeedGivesTheSameBytesAndWithoutOneSaysTheSeedItDrew) {
  ASSERT_EQ(0, run({"randomize", "a.vce", "--seed", "7"}).status);
  ASSERT_EQ(0, run({"randomize", "--seed=7", "b.vce"}).status);
  EXPECT_EQ(read_file("a.vce"), read_file("b.vce"));
  ASSERT_EQ(458u, read_file("a.vce").size());
  const Result info = run({"info", "a.vce"});
  EXPECT_EQ(0, info.status) << info.out;  // good checksums, nothing past its range
  EXPECT_NE(std::string::npos, info.out.find("holds: a patch, Random 7\n")) << info.out;

  const Result drawn = run({"randomize", "c.syx"});
  ASSERT_EQ(0, drawn.status) << drawn.err;
  const std::string seed = seed_said(drawn.err);
  ASSERT_FALSE(seed.empty()) << drawn.err;
  ASSERT_EQ(0, run({"randomize", "d.syx", "--seed", seed}).status);
  EXPECT_EQ(read_file("c.syx"), read_file("d.syx"));
  EXPECT_TRUE(run({"randomize", "e.syx", "--seed", seed}).err.empty());
}

TEST_F(VariationCommands, RandomizeAroundAPatchOfABankKeepsTheGroupsAskedFor) {
  const Bytes area = valid_area(5);
  write_file("bank.d50", d50_file(area));
  const Result r = run(
      {"randomize", "r.vce", "--from", "bank.d50:12", "--keep", "structure,pcm,names", "--seed", "3", "--amount", "1"});
  ASSERT_EQ(0, r.status) << r.err;
  const Bytes& was = patch_bytes(area, 11);
  write_file("was.vce", vce_file(was));
  const Result a = run({"show", "was.vce"}), b = run({"show", "r.vce"});
  for (const char* line : {"upper.common.structure ", "lower.common.partial.mute ", "patch.keymode ",
                           "upper.p1.wg.pcm.wave ", "lower.p2.wg.pcm.wave ", "patch.name ", "upper.common.name "}) {
    const auto line_of = [&](const std::string& out) {
      const size_t at = out.find(line);
      return out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_EQ(line_of(a.out), line_of(b.out));
  }
  EXPECT_NE(read_file("was.vce"), read_file("r.vce"));
}

TEST_F(VariationCommands, BlendAtZeroIsAAtOneIsBAndMutateByNothingIsThePatch) {
  write_file("a.vce", vce_file(patch(1, 3)));
  write_file("b.vce", vce_file(patch(2, 9)));
  ASSERT_EQ(0, run({"blend", "a.vce", "b.vce", "0.vce", "--at", "0", "--seed", "1"}).status);
  ASSERT_EQ(0, run({"blend", "a.vce", "b.vce", "1.vce", "--at=1", "--seed", "1"}).status);
  EXPECT_EQ(read_file("a.vce"), read_file("0.vce"));
  EXPECT_EQ(read_file("b.vce"), read_file("1.vce"));
  ASSERT_EQ(0, run({"blend", "a.vce", "b.vce", "n.vce", "--seed", "1", "--name", "Half Way"}).status);
  EXPECT_NE(std::string::npos, run({"list", "n.vce"}).out.find("Half Way\n"));

  ASSERT_EQ(0, run({"mutate", "a.vce", "m.vce", "--amount", "0", "--seed", "4"}).status);
  EXPECT_EQ(read_file("a.vce"), read_file("m.vce"));
  ASSERT_EQ(0, run({"mutate", "a.vce", "m.vce", "--amount", "0.2", "--seed", "4"}).status);
  EXPECT_NE(read_file("a.vce"), read_file("m.vce"));
  EXPECT_EQ(run({"list", "a.vce"}).out, run({"list", "m.vce"}).out);  // names kept
}

TEST_F(VariationCommands, MorphWritesItsStepsAsFilesOrIntoABank) {
  write_file("a.vce", vce_file(patch(1, 3)));
  write_file("b.vce", vce_file(patch(2, 9)));
  ASSERT_EQ(0, run({"morph", "a.vce", "b.vce", "steps", "--steps", "5", "--seed", "2"}).status);
  EXPECT_EQ((std::vector<std::string>{"a.vce", "b.vce", "steps"}), entries());
  EXPECT_EQ(read_file("a.vce"), read_file("steps/01.vce"));
  EXPECT_EQ(read_file("b.vce"), read_file("steps/05.vce"));
  EXPECT_NE(read_file("a.vce"), read_file("steps/03.vce"));
  EXPECT_EQ(0, run({"info", "steps/03.vce"}).status);

  write_file("bank.d50", d50_file(valid_area(8)));
  ASSERT_EQ(0, run({"morph", "a.vce", "b.vce", "bank.d50", "--steps", "4", "--bank", "--seed", "2"}).status);
  Bytes expected = valid_area(8);
  const Bytes a = patch(1, 3), b = patch(2, 9);
  std::copy(a.begin(), a.end(), expected.begin());
  std::copy(b.begin(), b.end(), expected.begin() + 3 * kPatchLen);
  Bytes got = read_file("bank.d50");
  write_file("expected.d50", d50_file(expected));
  const Result diff = run({"diff", "bank.d50", "expected.d50", "--bytes"});
  ASSERT_EQ(1, diff.status);  // they differ
  EXPECT_NE(std::string::npos, diff.out.find(" 2  ")) << diff.out;
  EXPECT_NE(std::string::npos, diff.out.find(" 3  ")) << diff.out;
  EXPECT_EQ(2, std::count(diff.out.begin(), diff.out.end(), '\n')) << diff.out;  // only the two steps between

  // A new bank: the steps, then B in every other slot.
  ASSERT_EQ(0, run({"morph", "a.vce", "b.vce", "new.syx", "--steps", "3", "--bank", "--seed", "2"}).status);
  EXPECT_EQ(0, run({"info", "new.syx"}).status);
  for (const char* n : {"1", "3", "64"}) {
    ASSERT_EQ(0, run({"extract", "new.syx", n, std::string("slot") + n + ".vce"}).status);
    EXPECT_EQ(read_file(n[0] == '1' ? "a.vce" : "b.vce"), read_file(std::string("slot") + n + ".vce")) << n;
  }
}

TEST_F(VariationCommands, UsageErrorsAreRefusedWithStatusTwoAndNothingWritten) {
  write_file("a.vce", vce_file(patch(1, 3)));
  write_file("b.vce", vce_file(patch(2, 9)));
  write_file("bank.d50", d50_file(valid_area(8)));
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"mutate", "a.vce", "./a.vce", "--seed", "1"}, "is also an input"},
      {{"blend", "a.vce", "b.vce", "b.vce"}, "is also an input"},
      {{"randomize", "bank.d50", "--from", "bank.d50:3"}, "a patch is kept in a .vce or .syx file"},
      {{"randomize", "x.syx", "--from", "x.syx"}, "is also an input"},
      {{"randomize", "x.vce", "--name", "Fat_Saw"}, "'Fat_Saw' is not a name: up to 18 of"},
      {{"randomize", "x.vce", "--name", "A name far too long"}, "is not a name"},
      {{"randomize", "x.vce", "--from", "a.vce", "--keep", "structure,tone"}, "no group 'tone'"},
      {{"randomize", "x.vce", "--keep", "pcm"}, "give --from PATCH"},
      {{"mutate", "a.vce", "x.vce", "--amount", "1.5"}, "--amount needs a number from 0 to 1"},
      {{"mutate", "a.vce", "x.vce", "--amount", "-0"}, "--amount needs"},
      {{"blend", "a.vce", "b.vce", "x.vce", "--at"}, "--at needs"},
      {{"mutate", "a.vce", "x.vce", "--seed", "12x"}, "--seed needs a whole number"},
      {{"mutate", "a.vce", "x.vce", "--at", "1"}, "unknown option --at"},
      {{"morph", "a.vce", "b.vce", "out"}, "--steps N is needed"},
      {{"morph", "a.vce", "b.vce", "out", "--steps", "1"}, "--steps needs a number from 2"},
      {{"morph", "a.vce", "b.vce", "x.d50", "--steps", "65", "--bank"}, "a bank holds 64 patches"},
      {{"morph", "a.vce", "b.vce", "a.vce", "--steps", "3"}, "is a file"},
      {{"blend", "a.vce", "b.vce"}, "usage: syxbox blend A B OUT"},
      {{"mutate", "bank.d50:65", "x.vce"}, "'65' is not a patch number: give 1 to 64"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(2, r.status) << c.args[0] << " " << c.said;
    EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
    EXPECT_EQ((std::vector<std::string>{"a.vce", "b.vce", "bank.d50"}), entries()) << c.said;
  }
  // The same file under another name.
  ASSERT_EQ(0, ::link("b.vce", "also-b.vce"));
  ASSERT_EQ(0, ::symlink("a.vce", "also-a.vce"));
  EXPECT_EQ(2, run({"blend", "a.vce", "b.vce", "also-b.vce"}).status);
  EXPECT_EQ(2, run({"mutate", "a.vce", "also-a.vce"}).status);
  EXPECT_EQ(vce_file(patch(1, 3)), read_file("a.vce"));
  EXPECT_EQ(vce_file(patch(2, 9)), read_file("b.vce"));
  std::remove("also-a.vce");
  std::remove("also-b.vce");
  // A value past its maximum is taken at it, and said.
  Bytes damaged = patch(1, 3);
  damaged[4 * 64 + 35] = 101;  // lower partial 2, TVA level
  write_file("d.vce", vce_file(damaged));
  const Result m = run({"mutate", "d.vce", "m.vce", "--amount", "0", "--seed", "1"});
  ASSERT_EQ(0, m.status) << m.err;
  EXPECT_NE(std::string::npos, m.err.find("d.vce: lower.p2.tva.level 101 > 100, taken as its maximum\n")) << m.err;
  damaged[4 * 64 + 35] = 100;
  EXPECT_EQ(vce_file(damaged), read_file("m.vce"));
  std::remove("d.vce");
  std::remove("m.vce");
  // A bank named without its patch, a patch named as a bank's: the file is at fault (1).
  EXPECT_EQ(1, run({"mutate", "bank.d50", "x.vce"}).status);
  EXPECT_EQ(1, run({"mutate", "a.vce:3", "x.vce"}).status);
  EXPECT_EQ((std::vector<std::string>{"a.vce", "b.vce", "bank.d50"}), entries());
}

}  // namespace
