#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "library/sqlite_db.h"
#include "library_fixture.h"

namespace library_test {
namespace {

std::vector<std::string> names(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST_F(LibraryTest, APatchInTwoFilesIsStoredOnceWithBothPlaces) {
  Library lib(db_path_);
  FileContents a = make_bank(100, "ALPHA");
  FileContents b = make_bank(500, "BETA");
  b.patches[10].bytes = a.patches[3].bytes;  // "ALPHA 03" again, at patch 10 of b
  EXPECT_EQ(lib.add_file(identity("/x/a.d50"), a).new_patches, 64);
  const auto added = lib.add_file(identity("/x/b.d50"), b);
  EXPECT_EQ(added.new_patches, 63);
  EXPECT_EQ(added.new_places, 64);
  lib.add_file(identity("/x/one.vce"), single(a.patches[3].bytes));

  const auto found = lib.find("ALPHA 03");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(places(found[0]), (std::vector<std::pair<std::string, int>>{
                                  {"/x/a.d50", 3}, {"/x/b.d50", 10}, {"/x/one.vce", kSinglePatchNumber}}));
  EXPECT_EQ(lib.patch(found[0].id), a.patches[3].bytes);
  const Stats st = lib.stats();
  EXPECT_EQ(st.patches, 127);
  EXPECT_EQ(st.places, 129);
  EXPECT_EQ(st.banks, 2);
  EXPECT_EQ(st.patch_files, 1);
}

TEST_F(LibraryTest, DupesAreOneSoundUnderOtherNamesAndNothingElse) {
  Library lib(db_path_);
  const Patch brass = make_patch(7, "BRASS");
  Patch horns = brass;  // the same sound, renamed
  for (int i = 0; i < 5; ++i) horns[syxbox::kNameOffset + i] = name_code("HORNS"[i]);
  Patch near = brass;  // one byte of the sound differs: another sound
  near[0] ^= 1;
  for (int i = 0; i < 4; ++i) near[syxbox::kNameOffset + i] = name_code("NEAR"[i]);
  lib.add_file(identity("/a.vce"), single(brass));
  lib.add_file(identity("/b.vce"), single(brass));  // the same patch again is no dupe
  lib.add_file(identity("/c.vce"), single(horns));
  lib.add_file(identity("/d.vce"), single(near));
  lib.add_file(identity("/e.vce"), single(make_patch(8, "LONE")));

  const auto groups = lib.dupes();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"BRASS", "HORNS"}));
  EXPECT_EQ(groups[0][0].places.size(), 2u);
  EXPECT_EQ(groups[0][1].places.size(), 1u);
  EXPECT_EQ(lib.stats().dupe_groups, 1);
}

TEST_F(LibraryTest, FindMatchesPartsOfNamesIgnoringCaseWithFileNameWildcards) {
  Library lib(db_path_);
  const std::vector<std::string> stored = {"Brass Ensemble", "BRASS 2", "Soft Pad", "Pad-5", "A-B"};
  for (size_t i = 0; i < stored.size(); ++i)
    lib.add_file(identity("/p" + std::to_string(i) + ".vce"), single(make_patch(static_cast<uint32_t>(i), stored[i])));
  Patch odd = make_patch(9, "Hi Q 7");  // "Hi_Q\7": codes that decode to LIKE's own characters
  odd[syxbox::kNameOffset + 2] = '_';
  odd[syxbox::kNameOffset + 4] = '\\';
  lib.add_file(identity("/odd.vce"), single(odd));
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"brass", {"Brass Ensemble", "BRASS 2"}},
      {"PAD", {"Soft Pad", "Pad-5"}},
      {"ss e", {"Brass Ensemble"}},
      {"b?ass", {"Brass Ensemble", "BRASS 2"}},
      {"s*e", {"Brass Ensemble"}},
      {"a*d", {"Soft Pad", "Pad-5"}},
      {"p*5", {"Pad-5"}},
      {"bra*2", {"BRASS 2"}},  // the index's candidates judged by the whole pattern
      {"ass*ble", {"Brass Ensemble"}},
      {"*", {"Brass Ensemble", "BRASS 2", "Soft Pad", "Pad-5", "A-B", "Hi_Q\\7"}},
      {"_", {"Hi_Q\\7"}},  // LIKE's own wildcards are plain characters here
      {"%", {}},
      {"a\\b", {}},
      {"i_q", {"Hi_Q\\7"}},
      {"h__q", {}},
      {"_q\\7", {"Hi_Q\\7"}},
      {"i%q", {}},
      {"I?Q", {"Hi_Q\\7"}},
      {"\"ss\"", {}},  // the index's own quote
      {"x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(lib.find(c.text)), c.expected) << "find " << c.text;
}

TEST_F(LibraryTest, FoundPlacesComeInPathOrderWhateverTheOrderTheyWereAdded) {
  Library lib(db_path_);
  const Patch same = make_patch(4, "SAME");
  lib.add_file(identity("/z/late.vce"), single(same));
  FileContents bank = make_bank(40, "BANK");
  bank.patches[5].bytes = same;
  bank.patches[2].bytes = same;
  lib.add_file(identity("/a/early.d50"), bank);
  lib.add_file(identity("/m/mid.vce"), single(same));
  for (const char* text : {"same", "s?me"}) {
    const auto found = lib.find(text);
    ASSERT_EQ(found.size(), 1u) << text;
    EXPECT_EQ(places(found[0]), (std::vector<std::pair<std::string, int>>{{"/a/early.d50", 2},
                                                                          {"/a/early.d50", 5},
                                                                          {"/m/mid.vce", kSinglePatchNumber},
                                                                          {"/z/late.vce", kSinglePatchNumber}}))
        << text;
    EXPECT_EQ(found[0].places[0].added_at, 1700000000) << text;
  }
}

TEST_F(LibraryTest, ANameWithControlCodesIsKeptAsItIsAndPrintedWithQuestionMarks) {
  Library lib(db_path_);
  Patch p = make_patch(3, "AB");
  p[syxbox::kNameOffset + 1] = 0x7F;  // decodes to DEL
  lib.add_file(identity("/odd.vce"), single(p));
  const auto found = lib.find("A");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "A\x7F");
  EXPECT_EQ(printable(found[0].name), "A?");
  EXPECT_EQ(lib.patch(found[0].id), p);
}

TEST_F(LibraryTest, AChangedFileReplacesWhatItGaveAndAnUnchangedOneIsKnown) {
  Library lib(db_path_);
  lib.add_file(identity("/a.vce", 1), single(make_patch(1, "OLD")));
  EXPECT_TRUE(lib.has_file("/a.vce", 1));
  EXPECT_FALSE(lib.has_file("/a.vce", 2));
  lib.add_file(identity("/a.vce", 2), single(make_patch(2, "NEW")));
  EXPECT_TRUE(lib.find("OLD").empty());
  EXPECT_EQ(lib.find("NEW").size(), 1u);
  const Stats st = lib.stats();
  EXPECT_EQ(st.patches, 1);
  EXPECT_EQ(st.sounds, 1);
  EXPECT_TRUE(lib.check().problems.empty());
}

TEST_F(LibraryTest, APatchKeepsItsIdAndTagsWhenItsFileChangesAroundItAndLosesThemWithIt) {
  Library lib(db_path_);
  FileContents bank = make_bank(100, "Bank");
  lib.add_file(identity("/b.d50", 1), bank);
  const int64_t kept = lib.find("Bank 07")[0].id;
  ASSERT_TRUE(lib.set_tag({kept}, "pad", true).empty());
  ASSERT_TRUE(lib.set_mark({kept}, Mark::Fav, true).empty());
  bank.patches[3].bytes = make_patch(999, "Changed");
  lib.add_file(identity("/b.d50", 2), bank);
  const auto found = lib.find("Bank 07");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, kept);
  EXPECT_EQ(found[0].tags, std::vector<std::string>{"pad"});
  EXPECT_TRUE(found[0].fav);
  EXPECT_EQ(lib.stats().patches, 64);

  lib.remove("/b.d50", false);
  EXPECT_TRUE(lib.tag_counts().empty());
  EXPECT_TRUE(lib.check().problems.empty());
}

// Bytes of a patch chosen here: blocks of 64 in the order upper partial 1, upper partial
// 2, upper common, lower partial 1, lower partial 2, lower common, patch.
constexpr int kUpperToneName = 128;  // 10 bytes
constexpr int kLowerToneName = 320;
constexpr int kUnusedInCommon = 128 + 50;  // past the common block's last parameter (47)
constexpr int kUnusedInPartial = 64 + 60;  // past a partial's last (53)
constexpr int kUpperCutoff = 13;           // upper partial 1, TVF cutoff, 0-100
constexpr int kReverbType = 384 + 30;      // 0-31

Patch changed(Patch p, int byte, int max) {
  p[byte] = static_cast<uint8_t>((p[byte] + 1) % (max + 1));
  return p;
}

TEST_F(LibraryTest, PatchesAlikeInEveryParameterAreOneSoundWhateverTheirNamesAndUnusedBytes) {
  const Patch base = make_patch(40, "BASE");
  struct Case {
    const char* what;
    Patch patch;
    bool same;
  };
  Patch renamed_tone = base, renamed_both = base;
  renamed_tone[kUpperToneName + 2] = static_cast<uint8_t>((base[kUpperToneName + 2] + 1) % 63);
  renamed_both[kLowerToneName] = 5, renamed_both[kUpperToneName] = 7;
  const Case cases[] = {
      {"another patch name", make_patch(40, "OTHER"), true},
      {"its upper tone renamed", renamed_tone, true},
      {"both tones renamed", renamed_both, true},
      {"an unused byte of a common block", changed(base, kUnusedInCommon, 126), true},
      {"an unused byte of a partial", changed(base, kUnusedInPartial, 126), true},
      {"one cutoff", changed(base, kUpperCutoff, 100), false},
      {"the reverb type", changed(base, kReverbType, 31), false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(db_path_);
    Library lib(db_path_);
    lib.add_file(identity("/base.vce"), single(base));
    lib.add_file(identity("/other.vce"), single(c.patch));
    EXPECT_EQ(lib.stats().sounds, c.same ? 1 : 2) << c.what;
    EXPECT_EQ(lib.dupes().size(), c.same ? 1u : 0u) << c.what;
    // Each comes back as its own bytes.
    for (const Entry& e : lib.find(""))
      EXPECT_EQ(*lib.patch(e.id), e.places[0].path() == "/base.vce" ? base : c.patch) << c.what;
    EXPECT_TRUE(lib.check().problems.empty()) << c.what;
  }
}

TEST_F(LibraryTest, ATonesUsesAreFoundInEitherPlaceOfAnotherPatchAndAChangedOneIsNot) {
  const Patch a = make_patch(50, "HAS IT");
  Patch b = make_patch(51, "COPIED LOW");
  std::copy(a.begin(), a.begin() + 192, b.begin() + 192);                  // a's upper tone as b's lower
  b[kLowerToneName] = static_cast<uint8_t>((a[kUpperToneName] + 1) % 63);  // and renamed there
  Patch near = make_patch(52, "NEAR");
  std::copy(a.begin(), a.begin() + 192, near.begin());
  near = changed(near, kUpperCutoff, 100);  // one partial parameter apart: another tone
  const Patch other = make_patch(53, "OTHER");
  Library lib(db_path_);
  int n = 0;
  for (const Patch& p : {a, b, near, other}) lib.add_file(identity("/" + std::to_string(n++) + ".vce"), single(p));
  const int64_t id_a = lib.find("HAS IT")[0].id, id_b = lib.find("COPIED")[0].id;

  const auto of_a = lib.tones(id_a);
  ASSERT_TRUE(of_a);
  ASSERT_EQ((*of_a)[0].uses.size(), 1u);
  EXPECT_EQ((*of_a)[0].uses[0].entry.id, id_b);
  EXPECT_EQ((*of_a)[0].uses[0].tone, Tone::Lower);
  EXPECT_TRUE((*of_a)[1].uses.empty());
  const auto of_b = lib.tones(id_b);
  ASSERT_EQ((*of_b)[1].uses.size(), 1u);
  EXPECT_EQ((*of_b)[1].uses[0].entry.id, id_a);
  EXPECT_EQ((*of_b)[1].uses[0].tone, Tone::Upper);
  EXPECT_FALSE(lib.tones(999));

  const auto groups = lib.tone_dupes();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].uses.size(), 2u);
  EXPECT_EQ(groups[0].uses[0].entry.id, id_a);
  EXPECT_EQ(groups[0].uses[1].entry.id, id_b);
  EXPECT_EQ(lib.stats().sounds, 4);
}

// Parameters of 0-100 chosen here: in lower partial 1 (bytes 192 on) and lower partial 2
// (256 on), the envelope times and levels and the TVA level and velocity.
std::vector<int> hundreds(int block_start, int count) {
  std::vector<int> out;
  for (const int offset : {22, 23, 24, 25, 26, 27, 28, 29, 30, 35, 36, 39, 40, 41, 42, 43, 44, 45, 46, 47})
    if (static_cast<int>(out.size()) < count) out.push_back(block_start + offset);
  return out;
}

TEST_F(LibraryTest, SimilarRanksSoundsByHowManyParametersDifferAndHowFar) {
  Patch base = make_patch(70, "BASE");
  for (const int b : hundreds(192, 20)) base[b] = 50;
  for (const int b : hundreds(256, 20)) base[b] = 50;
  base[kUpperCutoff] = 0;
  base[6] = 0;  // upper partial 1's waveform: SQU
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> changes;  // byte, value
    double distance;
  };
  auto steps = [](std::vector<int> bytes) {
    std::vector<std::pair<int, int>> c;
    for (const int b : bytes) c.emplace_back(b, 51);
    return c;
  };
  std::vector<int> twenty = hundreds(192, 10);
  for (const int b : hundreds(256, 10)) twenty.push_back(b);
  const Case cases[] = {
      // Name order is the order expected.
      {"A ONE STEP", {{kUpperCutoff, 1}}, 0.505},        {"B ONE LABEL", {{6, 1}}, 1.0},
      {"C ONE ALL THE WAY", {{kUpperCutoff, 100}}, 1.0}, {"D TWO STEPS", steps(hundreds(192, 2)), 1.01},
      {"E TEN STEPS", steps(hundreds(192, 10)), 5.05},   {"F TWENTY STEPS", steps(twenty), 10.1},
  };
  Library lib(db_path_);
  lib.add_file(identity("/base.vce"), single(base));
  for (const Case& c : cases) {
    Patch p = base;
    for (const auto& [byte, value] : c.changes) p[byte] = static_cast<uint8_t>(value);
    for (int i = 0; i < syxbox::kNameChars; ++i) p[syxbox::kNameOffset + i] = i < 11 ? name_code(c.name[i]) : 0;
    lib.add_file(identity(std::string("/") + c.name + ".vce"), single(p));
  }
  const int64_t id = lib.find("BASE")[0].id;
  const auto near = lib.similar(id, 10);
  ASSERT_TRUE(near);
  ASSERT_EQ(near->size(), std::size(cases));
  for (size_t i = 0; i < near->size(); ++i) {
    EXPECT_EQ((*near)[i].entry.name.substr(0, 11), std::string(cases[i].name).substr(0, 11)) << i;
    EXPECT_NEAR((*near)[i].distance, cases[i].distance, 0.01) << cases[i].name;
  }
  EXPECT_EQ(lib.similar(id, 2)->size(), 2u);
  EXPECT_FALSE(lib.similar(999, 5));

  // Within 1.05: the base and every sound one or two parameters from it, joined.
  const auto groups = lib.near_groups(1.05);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), 5u);
  EXPECT_TRUE(lib.near_groups(0.4).empty());
  EXPECT_EQ(lib.near_groups(30).at(0).size(), 7u);
}

TEST_F(LibraryTest, AFindByValuesPagesItsPatchesInIdOrderAndCountsEveryOneNotHidden) {
  // One sound under three names among other sounds, one of its patches hidden: the page
  // is by patch, not by sound, and the count leaves the hidden one out unless asked.
  auto reverb = [](Patch p, int stored) {
    p[kReverbType] = static_cast<uint8_t>(stored);  // shown one more
    return p;
  };
  const Patch shared = reverb(make_patch(90, "HIT A"), 20);
  auto renamed = [&](const char* name) {
    Patch p = shared;
    for (int i = 0; i < syxbox::kNameChars; ++i) p[syxbox::kNameOffset + i] = i < 6 && name[i] ? name_code(name[i]) : 0;
    return p;
  };
  const Patch added[] = {reverb(make_patch(91, "MISS A"), 3),
                         shared,
                         reverb(make_patch(92, "MISS B"), 21),
                         reverb(make_patch(93, "HIT B"), 20),
                         renamed("HIT A2"),
                         renamed("HIT A3"),
                         reverb(make_patch(94, "HIT C"), 20),
                         reverb(make_patch(95, "MISS C"), 19)};
  Library lib(db_path_);
  for (size_t i = 0; i < std::size(added); ++i)
    lib.add_file(identity("/" + std::to_string(i) + ".vce"), single(added[i]));
  ASSERT_TRUE(lib.set_mark({lib.find("HIT A3")[0].id}, Mark::Hidden, true).empty());
  Filter reverb21;
  ASSERT_TRUE([&] {
    std::string why;
    return parse_conditions("patch.reverb.type=21", reverb21.where, why);
  }());
  struct Case {
    bool hidden;
    size_t limit;
    std::vector<std::string> page;
    int64_t total;
  };
  const Case cases[] = {
      {false, 1, {"HIT A"}, 4},
      {false, 3, {"HIT A", "HIT B", "HIT A2"}, 4},
      {false, 100, {"HIT A", "HIT B", "HIT A2", "HIT C"}, 4},
      {true, 4, {"HIT A", "HIT B", "HIT A2", "HIT A3"}, 5},
  };
  for (const Case& c : cases) {
    reverb21.hidden = c.hidden;
    const Page page = lib.find_page("", reverb21, c.limit);
    EXPECT_EQ(names(page.entries), c.page) << c.limit << (c.hidden ? " with hidden" : "");
    EXPECT_EQ(page.total, c.total) << c.limit << (c.hidden ? " with hidden" : "");
  }
  // A page further on, by each way a find goes: values alone, a name and values, a name alone.
  reverb21.hidden = false;
  const struct {
    const char* text;
    bool values;
    size_t skip, limit;
    std::vector<std::string> page;
  } further[] = {
      {"", true, 1, 2, {"HIT B", "HIT A2"}},
      {"", true, 3, 10, {"HIT C"}},
      {"", true, 9, 10, {}},
      {"HIT", true, 2, 1, {"HIT A2"}},
      {"HIT", false, 1, 2, {"HIT B", "HIT A2"}},
      {"HIT", false, 4, 2, {}},
  };
  for (const auto& f : further) {
    const Page page = lib.find_page(f.text, f.values ? reverb21 : Filter{}, f.limit, f.skip);
    EXPECT_EQ(names(page.entries), f.page) << f.text << " " << f.skip;
    EXPECT_EQ(page.total, 4) << f.text << " " << f.skip;
  }
  // Sounds enough to be judged in several blocks: every third of a bank's meets it too.
  FileContents bank = make_bank(200, "BANK");
  std::vector<std::string> more = {"HIT A", "HIT B", "HIT A2", "HIT C"};
  for (auto& p : bank.patches) {
    p.bytes = reverb(p.bytes, p.number % 3 == 0 ? 20 : 7);
    if (p.number % 3 == 0) more.push_back("BANK " + std::string(p.number < 10 ? "0" : "") + std::to_string(p.number));
  }
  lib.add_file(identity("/bank.d50"), bank);
  reverb21.hidden = false;
  const Page page = lib.find_page("", reverb21, 100);
  EXPECT_EQ(names(page.entries), more);
  EXPECT_EQ(page.total, 26);
}

TEST_F(LibraryTest, ABatchKeepsWhatItCommittedFileByFileAndNothingItWasLeftHolding) {
  const int n = Library::kBatchFiles;
  auto path = [](int i) { return "/" + std::to_string(i) + ".vce"; };
  auto add = [&](Library& lib, int i) {
    lib.add_file(identity(path(i)), single(make_patch(static_cast<uint32_t>(i), "P" + std::to_string(i))));
  };
  {
    Library lib(db_path_);
    Library::Batch batch(lib);
    for (int i = 0; i < n + 2; ++i) add(lib, i);
    EXPECT_EQ(lib.stats().patch_files, n + 2);  // its own writes seen before they are committed
  }  // left without commit(), as by a failure: the two after the last commit go
  {
    Library lib(db_path_);
    EXPECT_EQ(lib.stats().patch_files, n);
    EXPECT_FALSE(lib.has_file(path(n), 1));
    Library::Batch batch(lib);
    add(lib, n);
    EXPECT_EQ(lib.remove(path(0), false).files, 1);
    batch.commit();
  }
  Library lib(db_path_);
  EXPECT_EQ(lib.stats().patch_files, n);
  EXPECT_TRUE(lib.has_file(path(n), 1));
  EXPECT_FALSE(lib.has_file(path(0), 1));
  EXPECT_TRUE(lib.check().problems.empty());
}

TEST_F(LibraryTest, ABankComesBackByteForByteAndTheFirstBankIsTheDefault) {
  Library lib(db_path_);
  const FileContents a = make_bank(10, "A");
  const FileContents b = make_bank(20, "B");
  lib.add_file(identity("/b0.vce"), single(make_patch(1, "SINGLE")));
  lib.add_file(identity("/a.d50"), a);
  lib.add_file(identity("/b.d50"), b);
  for (const auto& [path, contents] : {std::pair{std::string(""), &a}, {"/a.d50", &a}, {"/b.d50", &b}}) {
    const auto area = lib.bank(path);
    ASSERT_TRUE(area) << path;
    for (int n = 0; n < syxbox::kPatchCount; ++n)
      EXPECT_EQ(patch_of_area(*area, n), contents->patches[n].bytes) << path << n;
    EXPECT_EQ(tail_of_area(*area), *contents->bank_tail) << path;
  }
  EXPECT_FALSE(lib.bank("/b0.vce"));
  EXPECT_FALSE(lib.bank("/none.d50"));
}

// Writes straight into the library file, as damage from outside would.
void sql(const std::string& path, const char* statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(LibraryTest, CheckPassesAWholeLibraryAndNamesAStoredPatchThatChanged) {
  {
    Library lib(db_path_);
    lib.add_file(identity("/a.d50"), make_bank(1, "A"));
    const CheckReport r = lib.check();
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.patches_verified, 64);
  }
  sql(db_path_, "UPDATE sounds SET body = zeroblob(377) WHERE id = 5");
  sql(db_path_, "UPDATE patches SET name = 'X' WHERE id = 9");
  Library lib(db_path_);
  const CheckReport r = lib.check();
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_NE(r.problems[0].find("does not match its hash"), std::string::npos) << r.problems[0];
  EXPECT_NE(r.problems[1].find("patch 9: its name"), std::string::npos) << r.problems[1];
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(LibraryTest, AFindLeavesOutThePlacesOfAFileThatIsGoneFromTheLibrary) {
  {
    Library lib(db_path_);
    const Patch both = make_patch(5, "BOTH");
    lib.add_file(identity("/kept.vce"), single(both));
    lib.add_file(identity("/gone.vce"), single(both));
    lib.add_file(identity("/gone2.vce"), single(make_patch(6, "BOTHER")));
  }
  sql(db_path_, "DELETE FROM files WHERE path LIKE '/gone%'");
  Library lib(db_path_);
  for (const char* text : {"both", "b?th"}) {
    const auto found = lib.find(text);
    ASSERT_EQ(found.size(), 1u) << text;
    EXPECT_EQ(places(found[0]), (std::vector<std::pair<std::string, int>>{{"/kept.vce", kSinglePatchNumber}})) << text;
  }
}

TEST_F(LibraryTest, ADamagedFileIsRefusedAndLeftAsItWas) {
  std::vector<uint8_t> whole;
  {
    Library lib(db_path_);
    for (int i = 0; i < 8; ++i) lib.add_file(identity("/b" + std::to_string(i) + ".d50"), make_bank(100 * i, "B"));
  }
  whole = file_bytes(db_path_);
  ASSERT_GT(whole.size(), 16384u);
  ASSERT_FALSE(fs::exists(db_path_ + "-wal"));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> scribbled = whole;
  for (size_t i = 4096; i < scribbled.size(); i += 7) scribbled[i] = 0xA5;  // every page but the first
  std::vector<uint8_t> foreign(4096, 'x');
  const Case cases[] = {
      {"empty", {}},
      {"a few bytes", {'S', 'Q', 'L'}},
      {"not a database", foreign},
      {"truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
      {"scribbled over", scribbled},
  };
  for (const Case& c : cases) {
    write_bytes(db_path_, c.bytes);
    try {
      Library lib(db_path_);
      lib.find("B");
      lib.stats();
      const CheckReport r = lib.check();
      EXPECT_FALSE(r.problems.empty()) << c.what << ": taken as whole";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind, DbError::Kind::Damaged) << c.what << ": " << e.what();
      EXPECT_EQ(library_failure(db_path_, e).rfind("the library at " + db_path_ + " is damaged: ", 0), 0u);
    }
    EXPECT_EQ(file_bytes(db_path_), c.bytes) << c.what << ": the file was changed";
  }
}

// Bytes overwritten anywhere past the header, seeded: every use either works or says the
// library is damaged (or finds the damage in check), and none crashes.
TEST_F(LibraryTest, ScribblesAnywhereInTheFileNeverCrashAUse) {
  {
    Library lib(db_path_);
    for (int i = 0; i < 6; ++i) lib.add_file(identity("/b" + std::to_string(i) + ".d50"), make_bank(64 * i, "Sc"));
    lib.add_file(identity("/p.vce"), single(make_patch(999, "Lone")));
  }
  const std::vector<uint8_t> whole = file_bytes(db_path_);
  uint32_t x = 18;
  auto next = [&] { return x = x * 1103515245u + 12345u; };
  int refused = 0;
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<uint8_t> bytes = whole;
    for (int k = 0; k < 1 + trial % 8; ++k)
      bytes[100 + next() % (bytes.size() - 100)] = static_cast<uint8_t>(next() >> 24);
    write_bytes(db_path_, bytes);
    try {
      Library lib(db_path_);
      lib.find("sc");
      lib.find("s?0");
      lib.dupes();
      lib.stats();
      lib.bank("");
      for (int64_t id = 1; id < 400; id += 37) lib.patch(id);
      lib.check();
      lib.add_file(identity("/new.vce"), single(make_patch(5000 + trial, "New")));
    } catch (const DbError& e) {
      ++refused;
      EXPECT_NE(library_failure(db_path_, e).rfind("the library at ", 0), std::string::npos);
    }
  }
  EXPECT_GT(refused, 0) << "no scribble was noticed";
}

// SQLite's files through the system's, but the disk runs out of room after `room` more
// writes: each write then fails as the system's own files do on ENOSPC. A full disk as any
// user, where a small file system cannot be mounted.
class NoRoomVfs {
 public:
  explicit NoRoomVfs(int room) {
    room_ = room;
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "no-room";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~NoRoomVfs() { sqlite3_vfs_unregister(&vfs_); }
  NoRoomVfs(const NoRoomVfs&) = delete;
  NoRoomVfs& operator=(const NoRoomVfs&) = delete;

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    const int rc = real_->xOpen(real_, name, file->real(), flags, out_flags);
    if (rc != SQLITE_OK || !file->real()->pMethods) return rc;
    methods_ = *file->real()->pMethods;
    methods_.xClose = [](sqlite3_file* x) { return real(x)->pMethods->xClose(real(x)); };
    methods_.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 at) {
      return real(x)->pMethods->xRead(real(x), b, n, at);
    };
    methods_.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 at) {
      if (room_-- <= 0) return SQLITE_FULL;
      return real(x)->pMethods->xWrite(real(x), b, n, at);
    };
    methods_.xTruncate = [](sqlite3_file* x, sqlite3_int64 n) { return real(x)->pMethods->xTruncate(real(x), n); };
    methods_.xSync = [](sqlite3_file* x, int how) { return real(x)->pMethods->xSync(real(x), how); };
    methods_.xFileSize = [](sqlite3_file* x, sqlite3_int64* n) { return real(x)->pMethods->xFileSize(real(x), n); };
    methods_.xLock = [](sqlite3_file* x, int l) { return real(x)->pMethods->xLock(real(x), l); };
    methods_.xUnlock = [](sqlite3_file* x, int l) { return real(x)->pMethods->xUnlock(real(x), l); };
    methods_.xCheckReservedLock = [](sqlite3_file* x, int* r) {
      return real(x)->pMethods->xCheckReservedLock(real(x), r);
    };
    methods_.xFileControl = [](sqlite3_file* x, int op, void* a) {
      return real(x)->pMethods->xFileControl(real(x), op, a);
    };
    methods_.xSectorSize = [](sqlite3_file* x) { return real(x)->pMethods->xSectorSize(real(x)); };
    methods_.xDeviceCharacteristics = [](sqlite3_file* x) {
      return real(x)->pMethods->xDeviceCharacteristics(real(x));
    };
    methods_.xShmMap = [](sqlite3_file* x, int i, int n, int w, void volatile** p) {
      return real(x)->pMethods->xShmMap(real(x), i, n, w, p);
    };
    methods_.xShmLock = [](sqlite3_file* x, int o, int n, int fl) {
      return real(x)->pMethods->xShmLock(real(x), o, n, fl);
    };
    methods_.xShmBarrier = [](sqlite3_file* x) { real(x)->pMethods->xShmBarrier(real(x)); };
    methods_.xShmUnmap = [](sqlite3_file* x, int d) { return real(x)->pMethods->xShmUnmap(real(x), d); };
    methods_.xFetch = [](sqlite3_file* x, sqlite3_int64 at, int n, void** p) {
      return real(x)->pMethods->xFetch(real(x), at, n, p);
    };
    methods_.xUnfetch = [](sqlite3_file* x, sqlite3_int64 at, void* p) {
      return real(x)->pMethods->xUnfetch(real(x), at, p);
    };
    file->base.pMethods = &methods_;
    return SQLITE_OK;
  }

  static inline sqlite3_vfs* real_ = nullptr;
  static inline sqlite3_io_methods methods_{};
  static inline int room_ = 0;
  sqlite3_vfs vfs_{};
};

// However far an add gets before the disk is full, the user is told that there is no
// room, not of an I/O error; what was added before is a whole library.
TEST_F(LibraryTest, ADiskWithoutRoomIsToldSoAndTheLibraryStaysWhole) {
  { Library lib(db_path_); }
  int full_at = 0;
  for (int room = 0; room < 400; room += 7) {
    NoRoomVfs no_room(room);
    try {
      Library lib(db_path_);
      for (int i = 0; i < 40; ++i)
        lib.add_file(identity("/r" + std::to_string(room) + "-" + std::to_string(i) + ".d50"),
                     make_bank(static_cast<uint32_t>(100000 + room * 64 + i * 64), "R"));
      continue;  // room enough
    } catch (const DbError& e) {
      ++full_at;
      EXPECT_EQ(e.kind, DbError::Kind::Full) << "room for " << room << " writes: " << e.what();
      EXPECT_EQ(library_failure(db_path_, e), "the library at " + db_path_ + ": no space left on the device") << room;
    }
  }
  EXPECT_GT(full_at, 20);
  Library lib(db_path_);
  const CheckReport r = lib.check();
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
}

TEST_F(LibraryTest, ALibraryHeldByAnotherIsWaitedForAndThenRefused) {
  { Library lib(db_path_); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Library lib(db_path_, Access::Create, 300);
  const auto start = std::chrono::steady_clock::now();
  try {
    lib.add_file(identity("/a.vce"), single(make_patch(1, "A")));
    ADD_FAILURE() << "added while another held the library";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind, DbError::Kind::Locked) << e.what();
    EXPECT_NE(library_failure(db_path_, e).find("is in use by another SYXBOX (waited 5 s)"), std::string::npos);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // Once the other lets go, the same add goes through.
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  lib.add_file(identity("/a.vce"), single(make_patch(1, "A")));
  EXPECT_EQ(lib.find("A").size(), 1u);
}

}  // namespace
}  // namespace library_test
