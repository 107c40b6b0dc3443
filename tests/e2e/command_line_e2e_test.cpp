// The real binary: `syxbox COMMAND` runs without a terminal, against the simulated
// synthesizer on the real clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "disk/temp_dir.h"
#include "formats/bank_fixture.h"
#include "sim/memory.h"

namespace {

// AddressSanitizer reserves terabytes of shadow memory at start, so under it the binary
// cannot run within an address-space limit: there the bound on what is read is shown by
// the run ending in its wait, not by the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kAddressLimit = "true";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr const char* kAddressLimit = "true";
#else
constexpr const char* kAddressLimit = "ulimit -v 1048576";
#endif
#else
constexpr const char* kAddressLimit = "ulimit -v 1048576";
#endif

struct Ran {
  int status = -1;
  std::string out, err;
};

class CommandLineE2e : public disk_test::TempDirTest {
 protected:
  // `limits`: shell words run before it, such as a ulimit; it is then stopped after 60 s.
  Ran syxbox(const std::string& args, const std::string& limits = "") {
    const std::string run = std::string(SYXBOX_BINARY) + " " + args + " >out.txt 2>err.txt </dev/null";
    const std::string cmd = limits.empty() ? run : "sh -c '" + limits + "; exec timeout 60 " + run + "'";
    Ran r;
    const int w = std::system(cmd.c_str());
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    const auto out = read_file("out.txt"), err = read_file("err.txt");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    std::remove("out.txt");
    std::remove("err.txt");
    return r;
  }
};

TEST_F(CommandLineE2e, DumpFromTheSimulatedSynthesizerWritesItsBankAndListsItsNames) {
  const Ran dump = syxbox("dump b.d50 --midi sim");
  ASSERT_EQ(0, dump.status) << dump.err;
  EXPECT_EQ("", dump.err) << "no progress bar when standard error is no terminal";
  const sim::Memory factory;
  EXPECT_EQ(formats_test::d50_file(formats_test::Bytes(factory.bank.begin(), factory.bank.end())), read_file("b.d50"));
  const Ran list = syxbox("list b.d50");
  EXPECT_EQ(0, list.status);
  std::string expected;
  for (size_t p = 0; p < 64; ++p) {
    std::string name = factory.patch_name(p);
    name.erase(name.find_last_not_of(' ') + 1);
    expected += (p < 9 ? " " : "") + std::to_string(p + 1) + "  " + name + "\n";
  }
  EXPECT_EQ(expected, list.out);
}

TEST_F(CommandLineE2e, HelpAndErrorsComeFromTheCommandLineNotTheScreens) {
  const Ran help = syxbox("--help");
  EXPECT_EQ(0, help.status);
  EXPECT_NE(std::string::npos, help.out.find("load FILE [--verify]"));
  EXPECT_NE(std::string::npos, help.out.find("--list-midi"));
  const Ran missing = syxbox("list nothing.d50");
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("syxbox list: nothing.d50: No such file or directory\n", missing.err);
  const Ran usage = syxbox("extract nothing.d50 99 out.vce");
  EXPECT_EQ(2, usage.status);
  EXPECT_EQ("syxbox extract: '99' is not a patch number: give 1 to 64\n", usage.err);
  EXPECT_EQ(std::vector<std::string>{}, entries());
}

// A line that brings bytes without end (/dev/zero, /dev/full as the MIDI device): the
// transfer fails as with a silent synthesizer, its memory flat within 1 GB of address space
// (it used to grow until std::bad_alloc ended it, status 134), and nothing is written.
TEST_F(CommandLineE2e, ALineOfEndlessBytesFailsTheTransferInItsWaitAndMemoryStaysFlat) {
  struct Case {
    const char* args;
    const char* said;
  };
  write_file("in.d50", formats_test::d50_file(formats_test::known_area(2)));
  const Case cases[] = {
      {"get o.vce --midi /dev/zero", "the synthesizer did not answer the request for its patch"},
      {"get o.syx --midi /dev/full", "the synthesizer did not answer the request for its patch"},
      {"dump o.d50 --midi /dev/zero --retries 0", "the synthesizer sent no bank"},
      {"dump o.syx --midi /dev/zero", "the synthesizer sent no bank"},  // each retry waits for a quiet line first
      {"load in.d50 --midi /dev/zero", "the synthesizer did not answer the request to load"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const Ran r = syxbox(c.args, kAddressLimit);
    const double took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(1, r.status) << c.args << ": " << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.said)) << c.args << ": " << r.err;
    // The answer waits are 0.5 s (2 s for a dump's first packet); a margin for a loaded machine.
    EXPECT_LT(took_s, 15.0) << c.args;
    EXPECT_EQ(std::vector<std::string>{"in.d50"}, entries()) << c.args;
  }
}

// A device, a FIFO, a directory, or a link to one, is refused unread by every file command;
// so is a file longer than its kind can be, read no further than that.
TEST_F(CommandLineE2e, WhatIsNoRegularFileOrTooLongIsRefusedUnread) {
  namespace fs = std::filesystem;
  fs::create_symlink("/dev/zero", "zero.d50");
  ASSERT_EQ(0, mkfifo("pipe.vce", 0600));  // no writer: an open that waited would hang here
  fs::create_directory("dir.syx");
  write_file("big.d50", formats_test::d50_file(formats_test::known_area(1)));
  ASSERT_TRUE(disk_test::extend_sparse("big.d50", 35370 + (off_t{8} << 30)));  // 8 GB of nothing after the bank
  write_file("noise.vce", disk_test::random_bytes(1 << 20));
  struct Case {
    std::string args, err;
  };
  const Case cases[] = {
      {"info /dev/zero", "syxbox info: /dev/zero: not a regular file\n"},
      {"list zero.d50", "syxbox list: zero.d50: not a regular file\n"},
      {"info pipe.vce", "syxbox info: pipe.vce: not a regular file\n"},
      {"convert dir.syx x.d50", "syxbox convert: dir.syx: not a regular file\n"},
      {"send zero.d50 --midi sim", "syxbox send: zero.d50: not a regular file\n"},
      {"info big.d50", "syxbox info: big.d50: not a bank file: 8589934592 bytes after its records (4096 at most)\n"},
      {"list noise.vce", "syxbox list: noise.vce: larger than a .vce file can be (4658 bytes)\n"},
  };
  for (const Case& c : cases) {
    const Ran r = syxbox(c.args, kAddressLimit);
    EXPECT_EQ(1, r.status) << c.args;
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_FALSE(fs::exists("x.d50"));
}

}  // namespace
