// The real binary: `syxbox COMMAND` runs without a terminal, against the simulated
// synthesizer on the real clock.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "disk/temp_dir.h"
#include "formats/bank_fixture.h"
#include "sim/memory.h"

namespace {

struct Ran {
  int status = -1;
  std::string out, err;
};

class CommandLineE2e : public disk_test::TempDirTest {
 protected:
  Ran syxbox(const std::string& args) {
    const std::string cmd = std::string(SYXBOX_BINARY) + " " + args + " >out.txt 2>err.txt </dev/null";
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

}  // namespace
