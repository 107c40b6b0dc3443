// show, set and params on banks and patches made here from values chosen by the test and
// placed at the bytes the instrument's parameter list gives (d50/parameter_facts.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <sstream>

#include "app/app_fixture.h"
#include "d50/parameters.h"
#include "formats/bank_fixture.h"

namespace {

using namespace formats_test;
using app_test::Result;

bool is_parameter(int k) { return d50_facts::max_at(k) != d50_facts::kNotAParameter; }

// The value chosen for parameter byte k of patch p: spread over each range, 0 and the
// maximum among them.
int chosen(int p, int k) { return (p * 5 + k * 3) % (d50_facts::max_at(k) + 1); }

Bytes chosen_area() {
  Bytes area = known_area(7);  // names, and bytes that are no parameters
  for (int p = 0; p < 64; ++p)
    for (int k = 0; k < kPatchLen; ++k)
      if (is_parameter(k)) area[p * kPatchLen + k] = static_cast<uint8_t>(chosen(p, k));
  return area;
}

std::string name_at(int k) { return d50::param_name(*d50::param_at(k)); }

std::string value_key(const std::string& name, int value) {
  return "\"" + name + "\": {\"value\": " + std::to_string(value) + ", ";
}

std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

class PatchCommands : public app_test::CommandLineTest {};

TEST_F(PatchCommands, ShowJsonOfABankGivesEveryChosenValueBackUnderItsNameForAll64Patches) {
  write_file("bank.d50", d50_file(chosen_area()));
  const Result r = run({"show", "--json", "bank.d50"});
  ASSERT_EQ(0, r.status) << r.err;
  // One object a patch, each opening with its name.
  std::vector<size_t> starts;
  for (size_t at = r.out.find("\"patch.name\""); at != std::string::npos; at = r.out.find("\"patch.name\"", at + 1))
    starts.push_back(at);
  ASSERT_EQ(64u, starts.size());
  starts.push_back(r.out.size());
  for (int p = 0; p < 64; ++p) {
    const std::string object = r.out.substr(starts[p], starts[p + 1] - starts[p]);
    EXPECT_NE(std::string::npos, object.find("\"shown\": \"" + trimmed(known_name(7, p)) + "\"")) << p;
    for (int k = 0; k < kPatchLen; ++k) {
      if (!is_parameter(k)) continue;
      EXPECT_NE(std::string::npos, object.find(value_key(name_at(k), chosen(p, k))))
          << "patch " << p + 1 << " " << name_at(k);
    }
  }
  // One patch alone gives the same object.
  const Result one = run({"show", "bank.d50", "40", "--json"});
  ASSERT_EQ(0, one.status) << one.err;
  for (int k = 0; k < kPatchLen; ++k) {
    if (!is_parameter(k)) continue;
    EXPECT_NE(std::string::npos, one.out.find(value_key(name_at(k), chosen(39, k)))) << name_at(k);
  }
}

// Read by a JSON reader we did not write: Python's own. Each line "patch name value".
std::set<std::string> read_by_python(const std::string& json_file) {
  const std::string cmd =
      "/usr/bin/python3 -c 'import json,sys\n"
      "for i, p in enumerate(json.load(open(sys.argv[1]))):\n"
      "  for k, v in p.items(): print(i, k, v[\"value\"])' " +
      json_file + " 2>&1";
  std::set<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 512> buf;
  while (p && fgets(buf.data(), buf.size(), p)) lines.insert(std::string(buf.data()));
  if (p) pclose(p);
  return lines;
}

TEST_F(PatchCommands, ShowJsonOfABankIsJsonThatHoldsExactlyTheChosenValues) {
  write_file("bank.d50", d50_file(chosen_area()));
  const Result r = run({"show", "bank.d50", "--json"});
  ASSERT_EQ(0, r.status) << r.err;
  write_file("bank.json", Bytes(r.out.begin(), r.out.end()));
  std::set<std::string> expected;
  for (int p = 0; p < 64; ++p) {
    expected.insert(std::to_string(p) + " patch.name " + known_name(7, p) + "\n");
    for (const char* tone : {"upper.common.name", "lower.common.name"}) {
      const int start = tone[0] == 'u' ? 2 * 64 : 5 * 64;
      std::string name;
      for (int c = 0; c < 10; ++c) name += d50::decode_name_char(known_area(7)[p * kPatchLen + start + c]);
      expected.insert(std::to_string(p) + " " + tone + " " + name + "\n");
    }
    for (int k = 0; k < kPatchLen; ++k)
      if (is_parameter(k))
        expected.insert(std::to_string(p) + " " + name_at(k) + " " + std::to_string(chosen(p, k)) + "\n");
  }
  const std::set<std::string> read = read_by_python("bank.json");
  EXPECT_EQ(expected.size(), read.size());
  std::vector<std::string> missing, extra;
  for (const std::string& line : expected)
    if (!read.count(line)) missing.push_back(line);
  for (const std::string& line : read)
    if (!expected.count(line)) extra.push_back(line);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first: " << (missing.empty() ? "" : missing[0]);
  EXPECT_TRUE(extra.empty()) << extra.size() << " not chosen, the first: " << (extra.empty() ? "" : extra[0]);
}

TEST_F(PatchCommands, ShowPrintsTheGroupsInTheInstrumentsOrderAndValuesAsItShowsThem) {
  Bytes area = chosen_area();
  uint8_t* patch = &area[11 * kPatchLen];
  patch[6 * 64 + 18] = 2;    // key mode SPLIT
  patch[6 * 64 + 30] = 4;    // reverb type 5
  patch[2 * 64 + 10] = 2;    // upper structure 3
  patch[5 * 64 + 10] = 0;    // lower structure 1
  patch[1 * 64 + 6] = 1;     // upper partial 2 waveform SAW
  patch[0 * 64 + 1] = 38;    // upper partial 1 fine -12
  patch[2 * 64 + 0] = 0x7F;  // a tone name's code past the set: DEL, not for a terminal
  write_file("bank.d50", d50_file(area));
  const Result r = run({"show", "bank.d50", "12"});
  ASSERT_EQ(0, r.status) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> groups;
  int values = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# ", 0) == 0) {
      groups.push_back(line.substr(2));
      continue;
    }
    const std::string name = line.substr(0, line.find(' '));
    EXPECT_TRUE(d50::find_param(name) || d50::find_name_field(name)) << line;
    values += d50::find_param(name) != nullptr;
  }
  EXPECT_EQ((std::vector<std::string>{"patch", "upper common", "upper partial 1", "upper partial 2", "lower common",
                                      "lower partial 1", "lower partial 2"}),
            groups);
  EXPECT_EQ(static_cast<int>(d50::kParams.size()), values);
  for (const char* shown :
       {"patch.keymode                     SPLIT\n", "patch.reverb.type                 5\n",
        "upper.common.structure            3\n", "lower.common.structure            1\n",
        "upper.p2.wg.waveform              SAW\n", "upper.p1.wg.pitch.fine            -12\n",
        "patch.name                        Seed7 Patch-11\n", "\nupper.common.name                 ?"})
    EXPECT_NE(std::string::npos, r.out.find(shown)) << shown;

  const Result bank = run({"show", "bank.d50"});
  ASSERT_EQ(0, bank.status) << bank.err;
  std::istringstream rows(bank.out);
  std::string row;
  for (int i = 0; i < 12; ++i) std::getline(rows, row);
  EXPECT_EQ(0u, row.find("12  Seed7 Patch-11      SPLIT")) << row;
  for (const char* part : {"structure 3", "structure 1", "reverb 5"})
    EXPECT_NE(std::string::npos, row.find(part)) << row;
}

// Every parameter at 0, at its maximum and between, set by its shown value, then read back
// by show and found in the file's bytes.
TEST_F(PatchCommands, SetThenShowRoundTripsEveryParameterAtZeroMaximumAndBetween) {
  write_file("p.vce", vce_file(Bytes(kPatchLen, 0)));
  for (int pick = 0; pick < 3; ++pick) {
    auto value = [pick](int k) {
      const int max = d50_facts::max_at(k);
      return pick == 0 ? 0 : pick == 1 ? max : (max * 2 + k % 3) / 3;
    };
    std::vector<std::string> args = {"set", "p.vce"};
    for (int k = 0; k < kPatchLen; ++k)
      if (is_parameter(k)) args.push_back(name_at(k) + "=" + d50::shown_text(*d50::param_at(k), value(k)));
    const Result set = run(args);
    ASSERT_EQ(0, set.status) << set.err;
    const Result show = run({"show", "p.vce", "--json"});
    ASSERT_EQ(0, show.status) << show.err;
    Bytes expected(kPatchLen, 0);
    for (int k = 0; k < kPatchLen; ++k)
      if (is_parameter(k)) {
        expected[k] = static_cast<uint8_t>(value(k));
        EXPECT_NE(std::string::npos, show.out.find(value_key(name_at(k), value(k)))) << name_at(k) << " " << pick;
      }
    EXPECT_EQ(vce_file(expected), read_file("p.vce")) << pick;
  }
}

TEST_F(PatchCommands, SetInABankChangesThatByteOfThatPatchAndNamesToo) {
  const Bytes area = chosen_area();
  write_file("bank.d50", d50_file(area));
  const Result r = run({"set", "bank.d50", "12", "upper.p1.tvf.cutoff=71", "patch.keymode=dual-s",
                        "patch.name=Fat Saw Lead", "lower.common.structure=7"});
  ASSERT_EQ(0, r.status) << r.err;
  Bytes expected = area;
  uint8_t* patch = &expected[11 * kPatchLen];
  patch[0 * 64 + 13] = 71;
  patch[6 * 64 + 18] = 5;
  patch[5 * 64 + 10] = 6;
  const std::string name = "Fat Saw Lead      ";
  for (int c = 0; c < 18; ++c) patch[6 * 64 + c] = name_code(name[c]);
  EXPECT_EQ(d50_file(expected), read_file("bank.d50"));
}

TEST_F(PatchCommands, SetRefusesWhatIsOutsideTheTableWithItsRangeAndWritesNothing) {
  write_file("bank.d50", d50_file(chosen_area()));
  write_file("p.vce", vce_file(Bytes(kPatchLen, 0)));
  const Bytes bank = read_file("bank.d50"), patch = read_file("p.vce");
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"set", "bank.d50", "12", "upper.p1.tvf.cutoff=101"},
       "upper.p1.tvf.cutoff: '101' is outside its range, 0 to 100"},
      {{"set", "bank.d50", "12", "upper.p1.tvf.cutoff=64", "upper.common.structure=8"}, "1 to 7"},
      {{"set", "p.vce", "patch.keymode=SPLITX"},
       "WHOLE, DUAL, SPLIT, SEPARATE, WHOLE-S, DUAL-S, SPLIT-US, SPLIT-LS, SEPARATE-S"},
      {{"set", "p.vce", "upper.p1.wg.pitch.fine=+51"}, "-50 to +50"},
      {{"set", "p.vce", "upper.p3.tvf.cutoff=1"}, "no parameter upper.p3.tvf.cutoff"},
      {{"set", "p.vce", "upper.p1.tvf.cutoff"}, "is not NAME=VALUE"},
      {{"set", "p.vce", "patch.name=Fat_Saw"}, "patch.name"},
      {{"set", "bank.d50", "65", "patch.volume=1"}, "not a patch number"},
      {{"set", "bank.d50", "patch.volume=1"}, "give the patch number"},
      {{"set", "p.vce"}, "usage"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(2, r.status) << c.args.back();
    EXPECT_EQ(1, r.err_lines()) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
    EXPECT_EQ(bank, read_file("bank.d50"));
    EXPECT_EQ(patch, read_file("p.vce"));
  }
}

TEST_F(PatchCommands, InfoNamesEachValueAboveItsMaximumAndFails) {
  Bytes area = valid_area(3);
  write_file("good.d50", d50_file(area));
  const Result good = run({"info", "good.d50"});
  EXPECT_EQ(0, good.status) << good.out;
  area[11 * kPatchLen + 4 * 64 + 35] = 101;  // patch 12, lower partial 2, TVA level
  area[63 * kPatchLen + 2 * 64 + 10] = 7;    // patch 64, upper structure
  write_file("bad.d50", d50_file(area));
  const Result bad = run({"info", "bad.d50"});
  EXPECT_EQ(1, bad.status);
  EXPECT_NE(std::string::npos,
            bad.out.find("\npatch 12 lower.p2.tva.level 101 > 100\npatch 64 upper.common.structure 7 > 6\n"))
      << bad.out;
  Bytes one(kPatchLen, 0);
  one[6 * 64 + 30] = 32;  // reverb type
  write_file("one.vce", vce_file(one));
  const Result v = run({"info", "one.vce"});
  EXPECT_EQ(1, v.status);
  EXPECT_NE(std::string::npos, v.out.find("\npatch patch.reverb.type 32 > 31\n")) << v.out;
}

TEST_F(PatchCommands, ParamsListsEveryNameWithItsRangeAndLabels) {
  const Result r = run({"params"});
  ASSERT_EQ(0, r.status) << r.err;
  for (const d50::Param& p : d50::kParams)
    EXPECT_NE(std::string::npos, r.out.find("\n" + d50::param_name(p) + " ")) << d50::param_name(p);
  EXPECT_NE(std::string::npos, r.out.find("upper.p1.tvf.cutoff               0 to 100")) << r.out;
  const Result j = run({"params", "--json"});
  ASSERT_EQ(0, j.status) << j.err;
  EXPECT_NE(std::string::npos,
            j.out.find("\"lower.p2.wg.waveform\": {\"block\": \"lower partial 2\", \"offset\": 6, "
                       "\"max\": 1, \"first\": \"SQU\", \"last\": \"SAW\", \"title\": \"WG waveform\", "
                       "\"labels\": [\"SQU\", \"SAW\"]}"))
      << j.out.substr(0, 400);
  EXPECT_NE(std::string::npos, j.out.find("\"patch.reverb.type\": {\"block\": \"patch\", \"offset\": 30, \"max\": 31, "
                                          "\"first\": \"1\", \"last\": \"32\""));
}

// diff of two banks that differ in one byte names that one thing, with both values as the
// instrument shows them; names, unused bytes and the rest of the bank area apart.
TEST_F(PatchCommands, DiffOfABankWithOneByteChangedNamesExactlyThatParameter) {
  const Bytes a = valid_area(4);
  write_file("a.d50", d50_file(a));
  write_file("same.d50", d50_file(a));
  const Result same = run({"diff", "a.d50", "same.d50"});
  EXPECT_EQ(0, same.status) << same.err;
  EXPECT_EQ("", same.out);
  struct Case {
    int at;        // in the bank area
    int from, to;  // the byte in A and in B
    std::string line;
  };
  const std::string third = " 3  " + trimmed(known_name(4, 2)) + "  ";
  const std::string last = "64  " + trimmed(known_name(4, 63)) + "  ";
  const Case cases[] = {
      {2 * kPatchLen + 13, 64, 71, third + "upper.p1.tvf.cutoff  64 -> 71\n"},
      {2 * kPatchLen + 4 * 64 + 35, 100, 101, third + "lower.p2.tva.level  100 -> 101\n"},  // past its range
      {2 * kPatchLen + 5 * 64 + 10, 0, 2, third + "lower.common.structure  1 -> 3\n"},
      {63 * kPatchLen + 6 * 64 + 30, 4, 31, last + "patch.reverb.type  5 -> 32\n"},
      {63 * kPatchLen + 6 * 64 + 18, 2, 5, last + "patch.keymode  SPLIT -> DUAL-S\n"},
      {2 * kPatchLen + 1 * 64 + 6, 0, 1, third + "upper.p2.wg.waveform  SQU -> SAW\n"},
      {2 * kPatchLen + 2 * 64 + 0, 1, 2, third + "upper.common.name differs  A -> B\n"},
      {2 * kPatchLen + 1 * 64 + 54, 5, 6, third + "unused bytes differ (1 byte)\n"},
      {2 * kPatchLen + 6 * 64 + 40, 5, 6, third + "unused bytes differ (1 byte)\n"},
      {64 * kPatchLen + 10, 5, 6, "the rest of the bank area (past the 64 patches) differs\n"},
  };
  for (const Case& c : cases) {
    Bytes x = a, y = a;
    x[c.at] = static_cast<uint8_t>(c.from);
    y[c.at] = static_cast<uint8_t>(c.to);
    // A tone name of one character, so that the line shows it whole.
    if (c.line.find("upper.common.name") != std::string::npos)
      for (int i = 1; i < 10; ++i) x[c.at + i] = y[c.at + i] = 0;
    write_file("x.d50", d50_file(x));
    write_file("y.syx", bank_syx(y));
    const Result r = run({"diff", "x.d50", "y.syx"});
    EXPECT_EQ(1, r.status) << c.line << r.err;
    EXPECT_EQ(c.line, r.out);
    // --bytes: the patch that differs, as before.
    const Result b = run({"diff", "x.d50", "y.syx", "--bytes"});
    EXPECT_EQ(1, b.status) << c.line;
    EXPECT_EQ(1, static_cast<int>(std::count(b.out.begin(), b.out.end(), '\n'))) << b.out;
  }
}

TEST_F(PatchCommands, DiffOfPatchesAfterPutAndSetNamesJustThatParameter) {
  write_file("bank.d50", d50_file(valid_area(5)));
  Bytes patch = patch_bytes(valid_area(6), 9);
  patch[64 + 13] = 64;  // upper partial 2, TVF cutoff
  write_file("p.vce", vce_file(patch));
  ASSERT_EQ(0, run({"put", "bank.d50", "12", "p.vce"}).status);
  const Result same = run({"diff", "bank.d50:12", "p.vce"});
  EXPECT_EQ(0, same.status) << same.err;
  EXPECT_EQ("", same.out);
  ASSERT_EQ(0, run({"set", "p.vce", "upper.p2.tvf.cutoff=71"}).status);
  const Result one = run({"diff", "bank.d50:12", "p.vce"});
  EXPECT_EQ(1, one.status) << one.err;
  EXPECT_EQ("upper.p2.tvf.cutoff  64 -> 71\n", one.out);
  const Result bytes = run({"diff", "p.vce", "bank.d50:12", "--bytes"});
  EXPECT_EQ(1, bytes.status);
  EXPECT_EQ("byte 77  71 -> 64\n", bytes.out);
  // A patch of one bank against the same patch of another.
  write_file("other.d50", d50_file(valid_area(5)));
  const Result banks = run({"diff", "other.d50:12", "bank.d50:12"});
  EXPECT_EQ(1, banks.status);
  EXPECT_NE(std::string::npos, banks.out.find("patch.name differs  " + trimmed(known_name(5, 11)) + " -> " +
                                              trimmed(known_name(6, 9)) + "\n"))
      << banks.out;
}

TEST_F(PatchCommands, DiffRefusesWhatItCannotCompareWithStatus2) {
  write_file("bank.d50", d50_file(valid_area(5)));
  write_file("p.vce", vce_file(patch_bytes(valid_area(5), 0)));
  const std::vector<std::string> cases[] = {
      {"diff", "bank.d50", "p.vce"},
      {"diff", "p.vce", "bank.d50"},
      {"diff", "bank.d50:65", "p.vce"},
      {"diff", "bank.d50:x", "p.vce"},
      {"diff", "p.vce:3", "p.vce"},
      {"diff", "missing.d50", "bank.d50"},
      {"diff", "bank.d50"},
      {"diff", "bank.d50", "bank.d50", "--json"},
  };
  for (const auto& c : cases) {
    const Result r = run(c);
    EXPECT_EQ(2, r.status) << c[1] << " " << c.back();
    EXPECT_EQ(1, r.err_lines()) << r.err;
    EXPECT_EQ(0u, r.err.rfind("syxbox diff: ", 0)) << r.err;
  }
}

}  // namespace
