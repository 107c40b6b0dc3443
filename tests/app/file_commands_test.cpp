// list, info, convert, diff, extract and put on files made in the test from known data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app_fixture.h"
#include "formats/bank_fixture.h"

namespace {

using namespace formats_test;
using app_test::Result;

std::string trim(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

// " 1  Seed3 Patch-00" ... "64  Seed3 Patch-63": what list prints for a known bank.
std::string listing(int seed) {
  std::string out;
  for (int p = 0; p < 64; ++p)
    out += (p < 9 ? " " : "") + std::to_string(p + 1) + "  " + trim(known_name(seed, p)) + "\n";
  return out;
}

class FileCommands : public app_test::CommandLineTest {};

TEST_F(FileCommands, ConvertToSyxAndBackListsTheSameNamesAndKeepsTheBank) {
  write_file("bank.d50", d50_file(known_area(3)));
  const Result d50 = run({"list", "bank.d50"});
  EXPECT_EQ(0, d50.status) << d50.err;
  EXPECT_EQ(listing(3), d50.out);
  EXPECT_EQ(0, run({"convert", "bank.d50", "bank.syx"}).status);
  EXPECT_EQ(bank_syx(known_area(3)), read_file("bank.syx"));
  EXPECT_EQ(d50.out, run({"list", "bank.syx"}).out);
  EXPECT_EQ(0, run({"convert", "bank.syx", "again.d50"}).status);
  EXPECT_EQ(read_file("bank.d50"), read_file("again.d50"));
}

TEST_F(FileCommands, ABankSyxOf36048BytesMadeHereImportsAndLists) {
  const Bytes syx = bank_syx(valid_area(5));
  ASSERT_EQ(36048u, syx.size());
  write_file("made.syx", syx);
  const Result r = run({"list", "made.syx"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(listing(5), r.out);
  const Result info = run({"info", "made.syx"});
  EXPECT_EQ(0, info.status);
  EXPECT_NE(std::string::npos, info.out.find("136 data, checksums good")) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("a bank of 64 patches")) << info.out;
}

TEST_F(FileCommands, PutOfAPatchExtractedFromAnotherBankThenDiffNamesJustThatPatch) {
  write_file("a.d50", d50_file(known_area(1)));
  write_file("b.syx", bank_syx(known_area(2)));
  write_file("a_copy.d50", read_file("a.d50"));
  EXPECT_EQ(0, run({"extract", "b.syx", "40", "p.vce"}).status);
  EXPECT_EQ(vce_file(patch_bytes(known_area(2), 39)), read_file("p.vce"));
  const Result put = run({"put", "a.d50", "7", "p.vce"});
  EXPECT_EQ(0, put.status) << put.err;
  const Result diff = run({"diff", "a_copy.d50", "a.d50", "--bytes"});
  EXPECT_EQ(1, diff.status) << diff.err;
  EXPECT_EQ(" 7  " + known_name(1, 6) + "  " + trim(known_name(2, 39)) + "\n", diff.out);
  // The same through .syx patches: extract and put agree whatever the file kind.
  EXPECT_EQ(0, run({"extract", "b.syx", "40", "p.syx"}).status);
  EXPECT_EQ(0, run({"put", "a_copy.d50", "7", "p.syx"}).status);
  EXPECT_EQ(read_file("a.d50"), read_file("a_copy.d50"));
}

// As diff and cmp: 0 the same, 1 they differ (in a patch or past the patches), 2 trouble.
TEST_F(FileCommands, DiffExitsZeroForEqualBanksOneWhenTheyDifferTwoWhenItCannotCompare) {
  const Bytes area = known_area(11);
  Bytes rest_changed = area;
  rest_changed[kAreaBytes - 1] ^= 0x01;  // the last byte of the bank area, past the 64 patches
  Bytes one_patch_changed = area;
  one_patch_changed[448 * 63 + 100] ^= 0x01;  // inside patch 64, not in its name
  write_file("a.d50", d50_file(area));
  write_file("same.syx", bank_syx(area));
  write_file("rest.d50", d50_file(rest_changed));
  write_file("p64.d50", d50_file(one_patch_changed));
  write_file("patch.vce", vce_file(patch_bytes(area, 0)));
  struct Case {
    const char* b;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"same.syx", 0, ""},
      {"rest.d50", 1, "the rest of the bank area (past the 64 patches) differs\n"},
      {"p64.d50", 1, "64  " + known_name(11, 63) + "  " + trim(known_name(11, 63)) + "\n"},
      {"patch.vce", 2, ""},
      {"missing.d50", 2, ""},
  };
  for (const Case& c : cases) {
    const Result r = run({"diff", "a.d50", c.b, "--bytes"});
    EXPECT_EQ(c.status, r.status) << c.b << r.err;
    EXPECT_EQ(c.out, r.out) << c.b;
    EXPECT_EQ(c.status == 2 ? 1 : 0, r.err_lines()) << c.b << r.err;
    EXPECT_EQ(c.status, run({"diff", "a.d50", c.b}).status) << c.b << " by parameter";
  }
}

// A count of one takes its noun alone.
TEST_F(FileCommands, InfoCountsInTheSingularAndThePlural) {
  const Bytes bank = bank_syx(known_area(12));
  Bytes one = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0x05, 0xF8};  // foreign, stray, real-time
  one.insert(one.end(), bank.begin(), bank.end());
  Bytes two = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0xF0, 0x43, 0x00, 0xF7, 0x05, 0x06, 0xF8, 0xFE};
  two.insert(two.end(), bank.begin(), bank.end());
  write_file("one.syx", one);
  write_file("two.syx", two);
  const Result r1 = run({"info", "one.syx"});
  EXPECT_NE(std::string::npos, r1.out.find("skipped: 1 foreign message, 0 other D-50 messages, 0 cut short, "
                                           "1 stray byte, 1 real-time byte, 0 data bytes outside the areas\n"))
      << r1.out;
  const Result r2 = run({"info", "two.syx"});
  EXPECT_NE(std::string::npos, r2.out.find("skipped: 2 foreign messages, 0 other D-50 messages, 0 cut short, "
                                           "2 stray bytes, 2 real-time bytes, 0 data bytes outside the areas\n"))
      << r2.out;
  write_file("x.syx", {0xF8});
  EXPECT_EQ(0u, run({"info", "x.syx"}).out.rfind("x.syx: .syx file, 1 byte\n", 0));
}

TEST_F(FileCommands, InfoTellsABadChecksumAndFails) {
  Bytes syx = bank_syx(known_area(4));
  syx[266 * 9 + 264] ^= 0x01;
  write_file("bad.syx", syx);
  const Result r = run({"info", "bad.syx"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("checksums 1 bad")) << r.out;
  EXPECT_EQ("syxbox info: bad.syx: wrong checksum in 1 message, the first at 02-12-00\n", r.err);
  Bytes vce = vce_file(patch_bytes(known_area(4), 0));
  vce[259] ^= 0x01;
  write_file("bad.vce", vce);
  const Result v = run({"info", "bad.vce"});
  EXPECT_EQ(1, v.status);
  EXPECT_NE(std::string::npos, v.out.find("record 0: wrong checksum\nrecord 1: good\n")) << v.out;
}

// Every command given a missing file, a file of the wrong kind or a bad number: status 1
// or 2, one line on standard error, no file written or changed, no MIDI link opened.
TEST_F(FileCommands, EachCommandRefusesBadArgumentsWithOneLineAndWritesNothing) {
  write_file("bank.d50", d50_file(known_area(6)));
  write_file("patch.vce", vce_file(patch_bytes(known_area(6), 2)));
  write_file("notes.txt", {'h', 'i'});
  const Bytes whole = bank_syx(known_area(6));
  write_file("broken.syx", Bytes(whole.begin(), whole.begin() + 5000));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"list", "missing.d50"}, 1},
      {{"list", "notes.txt"}, 1},
      {{"list", "broken.syx"}, 1},
      {{"list"}, 2},
      {{"info", "missing.syx"}, 1},
      {{"info", "a", "b"}, 2},
      {{"convert", "missing.d50", "x.syx"}, 1},
      {{"convert", "bank.d50", "x.txt"}, 2},
      {{"convert", "patch.vce", "x.d50"}, 2},
      {{"convert", "bank.d50", "x.vce"}, 2},
      {{"diff", "bank.d50", "patch.vce"}, 2},
      {{"diff", "bank.d50", "missing.d50"}, 2},
      {{"extract", "bank.d50", "0", "x.vce"}, 2},
      {{"extract", "bank.d50", "65", "x.vce"}, 2},
      {{"extract", "bank.d50", "x", "x.vce"}, 2},
      {{"extract", "bank.d50", "3", "x.d50"}, 2},
      {{"extract", "patch.vce", "3", "x.vce"}, 1},
      {{"put", "bank.d50", "64x", "patch.vce"}, 2},
      {{"put", "bank.d50", "3", "bank.d50"}, 2},
      {{"put", "bank.d50", "3", "missing.vce"}, 1},
      {{"put", "patch.vce", "3", "patch.vce"}, 2},
      {{"put", "bank.d50", "3", "broken.syx"}, 1},
      {{"get", "x.d50"}, 2},
      {{"get", "x.txt", "--midi", "sim"}, 2},
      {{"send", "missing.vce"}, 1},
      {{"send", "bank.d50"}, 1},
      {{"dump", "x.vce"}, 2},
      {{"dump", "x.syx", "--midi"}, 2},
      {{"load", "patch.vce"}, 1},
      {{"load", "missing.d50", "--verify"}, 1},
      {{"load", "bank.d50", "--retry"}, 2},
      {{"program", "0"}, 2},
      {{"program", "65"}, 2},
      {{"program", "-3"}, 2},
      {{"program"}, 2},
      {{"list", "bank.d50", "--verify"}, 2},
  };
  const auto before = entries();
  const auto bank = read_file("bank.d50"), patch = read_file("patch.vce");
  for (const Case& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    const Result r = run(c.args);
    EXPECT_EQ(c.status, r.status) << what << r.err;
    EXPECT_EQ(1, r.err_lines()) << what << r.err;
    EXPECT_EQ(0u, r.err.rfind("syxbox " + c.args[0] + ": ", 0)) << what << r.err;
  }
  EXPECT_EQ(before, entries());
  EXPECT_EQ(bank, read_file("bank.d50"));
  EXPECT_EQ(patch, read_file("patch.vce"));
  EXPECT_EQ(0, links_opened);
}

TEST_F(FileCommands, APutThatCannotBeSavedLeavesTheOldBankWhole) {
  write_file("bank.d50", d50_file(known_area(7)));
  write_file("p.vce", vce_file(patch_bytes(known_area(8), 0)));
  const auto old = read_file("bank.d50");
  Result r;
  {
    disk_test::DiskFull full(20000);  // the new bank is 35,370 bytes
    r = run({"put", "bank.d50", "1", "p.vce"});
  }
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(1, r.err_lines()) << r.err;
  EXPECT_EQ(0u, r.err.rfind("syxbox put: cannot write bank.d50: ", 0)) << r.err;
  EXPECT_EQ(old, read_file("bank.d50"));
  EXPECT_EQ((std::vector<std::string>{"bank.d50", "p.vce"}), entries());
}

TEST_F(FileCommands, AWordThatIsNoCommandIsAUsageErrorNamingTheNearestCommand) {
  struct Case {
    const char* word;
    const char* nearest;
  };
  const Case cases[] = {{"lst", "list"},     {"lisst", "list"},      {"dif", "diff"},    {"lod", "load"},
                        {"confg", "config"}, {"librray", "library"}, {"bogus", nullptr}, {"x", nullptr}};
  for (const Case& c : cases) {
    const Result r = run({c.word, "a.d50"});
    EXPECT_EQ(2, r.status) << c.word;
    const std::string hint = c.nearest ? std::string("; did you mean ") + c.nearest + "?" : "";
    EXPECT_EQ("syxbox: no command " + std::string(c.word) + hint + " (syxbox --help)\n", r.err);
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_FALSE(cli::names_a_command("/9"));
  EXPECT_FALSE(cli::names_a_command("--mono"));
  EXPECT_TRUE(cli::names_a_command("bogus"));
}

// Two banks (or patches) in one .syx, or an address given twice: said, nothing taken.
TEST_F(FileCommands, ASyxHoldingTwoBanksOrAnAddressTwiceIsRefusedByEveryCommand) {
  Bytes two = bank_syx(known_area(1));
  const Bytes b = bank_syx(known_area(2));
  two.insert(two.end(), b.begin(), b.end());
  write_file("ab.syx", two);
  Bytes twice = bank_syx(known_area(1));
  twice.insert(twice.end(), b.begin(), b.begin() + 266);  // b's first message after all of a
  write_file("twice.syx", twice);
  const Bytes pa = patch_bytes(known_area(1), 0), pb = patch_bytes(known_area(2), 0);
  Bytes patches = chunked(pa, 0, 256);
  const Bytes more = chunked(pb, 0, 256);
  patches.insert(patches.end(), more.begin(), more.end());
  write_file("pp.syx", patches);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"info", "ab.syx"}, "syxbox info: ab.syx: holds 2 banks\n"},
      {{"list", "ab.syx"}, "syxbox list: ab.syx: holds 2 banks\n"},
      {{"convert", "ab.syx", "ab.d50"}, "syxbox convert: ab.syx: holds 2 banks\n"},
      {{"list", "twice.syx"}, "syxbox list: twice.syx: address 02-00-00 given twice, with other data\n"},
      {{"extract", "twice.syx", "1", "p.vce"},
       "syxbox extract: twice.syx: address 02-00-00 given twice, with other data\n"},
      {{"list", "pp.syx"}, "syxbox list: pp.syx: holds 2 patches\n"},
      {{"send", "pp.syx"}, "syxbox send: pp.syx: holds 2 patches\n"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(1, r.status) << c.args[0];
    EXPECT_EQ(c.error, r.err);
    if (c.args[0] != "info") {
      EXPECT_EQ("", r.out) << c.args[0];
    }
  }
  EXPECT_EQ((std::vector<std::string>{"ab.syx", "pp.syx", "twice.syx"}), entries());
  EXPECT_EQ(0, links_opened);
}

// `extract a.syx 7 a.syx` would eat the bank: an output that is an input, by any name
// (a link, a hard link, another spelling), is refused with status 2 and nothing is written.
TEST_F(FileCommands, AnOutputThatIsTheInputItselfIsRefusedAndTheInputKept) {
  write_file("a.syx", bank_syx(known_area(3)));
  write_file("a.d50", d50_file(known_area(3)));
  Bytes both = bank_syx(known_area(4));  // a bank and a patch in one file
  const Bytes patch = chunked(patch_bytes(known_area(5), 0), 0, 256);
  both.insert(both.end(), patch.begin(), patch.end());
  write_file("both.syx", both);
  std::filesystem::create_symlink("a.syx", "link.syx");
  std::filesystem::create_hard_link("a.d50", "hard.d50");
  make_dir("sub");
  const std::vector<std::vector<std::string>> cases = {
      {"extract", "a.syx", "7", "a.syx"},
      {"extract", "a.syx", "7", "link.syx"},
      {"convert", "a.d50", "a.d50"},
      {"convert", "a.d50", "hard.d50"},
      {"convert", "link.syx", "./sub/../a.syx"},
      {"put", "both.syx", "1", "both.syx"},
  };
  const auto before = entries();
  const Bytes syx = read_file("a.syx"), d50 = read_file("a.d50"), b = read_file("both.syx");
  for (const auto& args : cases) {
    const Result r = run(args);
    EXPECT_EQ(2, r.status) << args[0] << " " << args.back();
    EXPECT_EQ(1, r.err_lines()) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("itself")) << r.err;
  }
  EXPECT_EQ(before, entries());
  EXPECT_EQ(syx, read_file("a.syx"));
  EXPECT_EQ(d50, read_file("a.d50"));
  EXPECT_EQ(b, read_file("both.syx"));
  // Another file of the same content is no input: written as asked.
  write_file("copy.syx", syx);
  EXPECT_EQ(0, run({"convert", "a.d50", "copy.syx"}).status);
}

// One rule for the bytes after a bank's records, on every path: told and taken within the
// margin, refused past it by info, list, convert and the library alike.
TEST_F(FileCommands, BytesAfterABanksRecordsAreToldAndPastTheMarginRefused) {
  Bytes padded = d50_file(valid_area(4)), long_tail = padded;
  padded.insert(padded.end(), 3, 0x00);
  long_tail.insert(long_tail.end(), 5000, 0x00);
  write_file("padded.d50", padded);
  write_file("long.d50", long_tail);
  const Result info = run({"info", "padded.d50"});
  EXPECT_EQ(0, info.status) << info.err;
  EXPECT_NE(std::string::npos, info.out.find("after its records: 3 bytes more (4096 at most)\n")) << info.out;
  EXPECT_EQ(0, run({"convert", "padded.d50", "clean.d50"}).status);
  EXPECT_EQ(d50_file(valid_area(4)), read_file("clean.d50"));
  const std::string refused = "long.d50: not a bank file: 5000 bytes after its records (4096 at most)\n";
  for (const char* cmd : {"info", "list"}) {
    const Result r = run({cmd, "long.d50"});
    EXPECT_EQ(1, r.status) << cmd;
    EXPECT_EQ("syxbox " + std::string(cmd) + ": " + refused, r.err);
  }
  EXPECT_EQ(1, run({"convert", "long.d50", "x.syx"}).status);
  const Result lib = run({"library", "--library", "lib.db", "add", "long.d50", "padded.d50"});
  EXPECT_EQ(1, lib.status);
  EXPECT_NE(std::string::npos, lib.out.find("not a bank file: 5000 bytes after its records")) << lib.out;
  EXPECT_NE(std::string::npos, lib.out.find("added 1 file:")) << lib.out;
  EXPECT_FALSE(std::filesystem::exists("x.syx"));
}

TEST_F(FileCommands, HelpNamesEveryCommand) {
  const Result r = run({"--help"});
  EXPECT_EQ(0, r.status);
  for (const char* c : {"list FILE",
                        "info FILE",
                        "convert IN OUT",
                        "diff A B [--bytes]",
                        "extract BANK N OUT",
                        "put BANK N PATCH",
                        "get FILE",
                        "send FILE",
                        "dump FILE",
                        "load FILE [--verify]",
                        "program N",
                        "show FILE [N]",
                        "set FILE [N] NAME=VALUE",
                        "params",
                        "probe",
                        "config",
                        "--device N",
                        "--midi",
                        "--list-midi",
                        "0 done",
                        "1 ",
                        "2 a usage error",
                        "3 "})
    EXPECT_NE(std::string::npos, r.out.find(c)) << c;
}

// The manual page keeps up with the commands.
TEST_F(FileCommands, TheManualPageDescribesEveryCommand) {
  const auto page = disk_test::read_whole_file(SYXBOX_SOURCE_DIR "/docs/syxbox.1");
  const std::string text(page.begin(), page.end());
  for (const char* c : {"list", "info", "convert", "diff", "extract", "put", "show", "set", "params", "get", "send",
                        "dump", "load", "program"})
    EXPECT_NE(std::string::npos, text.find(std::string(".BI ") + c + " \"")) << c;
}

// A line the formatter takes for a request it does not know (one opening with a dot) is
// dropped from the page without a word to its reader: each page renders without a warning.
TEST(ManualPages, EachRendersWithoutAWarning) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"syxbox.1", "syxbox-sim.1"}) {
    const std::string command = std::string("groff -man -Tutf8 -ww -z " SYXBOX_SOURCE_DIR "/docs/") + page + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) said += buf;
    EXPECT_EQ(pclose(p), 0) << page;
    EXPECT_EQ(said, "") << page;
  }
}

}  // namespace
