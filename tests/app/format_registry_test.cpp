// A format registered once is read, written and imported on every path, with no path of
// its own: convert, list, the library's add and the screens' file patterns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "app/app_fixture.h"
#include "formats/bank_fixture.h"
#include "formats/formats.h"

namespace {

using namespace formats_test;
using app_test::Result;
namespace fm = syxbox::formats;

// ".toy": "TOY", then a patch's 448 bytes as they are. It holds a patch only.
const Bytes kMagic = {'T', 'O', 'Y'};

fm::Contents read_toy(fm::ByteView file) {
  fm::Contents c;
  if (file.size() != kMagic.size() + fm::PatchData{}.size() ||
      !std::equal(kMagic.begin(), kMagic.end(), file.begin())) {
    c.error = "not a toy file";
    return c;
  }
  fm::PatchData p{};
  std::copy(file.begin() + 3, file.end(), p.begin());
  c.patch = fm::records_of(p);
  c.has_patch = true;
  return c;
}

fm::Bytes write_toy(const fm::PatchRecords& patch) {
  fm::Bytes out = kMagic;
  const fm::PatchData p = fm::patch_of(patch);
  out.insert(out.end(), p.begin(), p.end());
  return out;
}

class FormatRegistry : public app_test::CommandLineTest {
 protected:
  // Each failed check, told on stderr; the registration lives in the child process only,
  // so every other test sees the built-in formats alone.
  int failures = 0;
  void check(bool ok, const std::string& what) {
    if (!ok) std::cerr << "failed: " << what << "\n", ++failures;
  }

  void run_with_toy() {
    const fm::Format toy = fm::register_format({".toy", false, true, 1000, false, read_toy, nullptr, write_toy});
    check(toy != fm::Format::Unknown, "the toy format is registered");
    check(fm::format_of("P.TOY") == toy, "found by its extension in any case");
    check(fm::register_format({".Toy", false, true, 1000, false, read_toy, nullptr, write_toy}) == fm::Format::Unknown,
          "an extension taken is refused");
    check(fm::register_format({".big", false, true, fm::kLargestFile + 1, false, read_toy, nullptr, write_toy}) ==
              fm::Format::Unknown,
          "a format larger than the loaders' buffer is refused");
    check(fm::register_format({".nop", true, true, 1000, false, read_toy, nullptr, write_toy}) == fm::Format::Unknown,
          "a format holding a bank with no bank writer is refused");
    check(fm::file_patterns(fm::Holding::Patch) == std::vector<std::string>{"*.vce", "*.syx", "*.toy"},
          "the patch loader lists .toy files after the built-in ones");
    check(fm::file_patterns(fm::Holding::Bank) == std::vector<std::string>{"*.d50", "*.syx"},
          "the bank loader does not list them");

    const Bytes area = known_area(5);
    const Bytes patch = patch_bytes(area, 9);
    write_file("p.vce", vce_file(patch));
    Result r = run({"convert", "p.vce", "p.toy"});
    Bytes toy_file = kMagic;
    toy_file.insert(toy_file.end(), patch.begin(), patch.end());
    check(r.status == 0 && read_file("p.toy") == toy_file, "convert writes a .toy: " + r.err);
    r = run({"list", "p.toy"});
    check(r.status == 0 && r.out == trim_name(known_name(5, 9)) + "\n", "list reads it: " + r.out + r.err);
    r = run({"convert", "p.toy", "back.vce"});
    check(r.status == 0 && read_file("back.vce") == vce_file(patch), "and back to a .vce: " + r.err);

    // A bank has no place in a .toy: refused, nothing written (it is not written as .syx).
    write_file("bank.d50", d50_file(area));
    r = run({"convert", "bank.d50", "b.toy"});
    check(r.status == 2 && r.err == "syxbox convert: bank.d50 holds a bank, and a .toy file holds a patch\n" &&
              !std::filesystem::exists("b.toy"),
          "a bank to .toy is refused: " + r.err);
    r = run({"convert", "p.vce", "p.zip"});
    check(r.err == "syxbox convert: p.zip: give it a .d50, .vce, .syx or .toy name\n", "the usage names it: " + r.err);

    std::filesystem::create_directory("tree");
    std::filesystem::rename("p.toy", "tree/p.toy");
    const std::string db = (std::filesystem::current_path() / "library.db").string();
    r = run({"library", "--library", db, "add", "tree"});
    check(r.status == 0 && r.out.find("added 1 file: 1 new patch") != std::string::npos,
          "the library adds it: " + r.out + r.err);
    r = run({"library", "--library", db, "find", trim_name(known_name(5, 9))});
    check(r.status == 0 && r.out.find("p.toy") != std::string::npos, "and finds it there: " + r.out + r.err);
  }

  static std::string trim_name(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }
};

TEST_F(FormatRegistry, AToyFormatRegisteredOnceIsConvertedListedAndImported) {
  EXPECT_EXIT(
      {
        run_with_toy();
        std::exit(failures == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
