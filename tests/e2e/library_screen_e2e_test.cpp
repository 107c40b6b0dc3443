// The LIBRARY screen of the real syxbox over a pseudo-terminal to the real syxbox-sim: a
// patch the library was given by `syxbox library add`, found and heard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"

namespace {

constexpr int kNameAt = 384;  // the patch name: row 6 of the patch

// The patch of known bytes, its name "E2E Library" in the synthesizer's characters.
std::string known_patch() {
  std::string p(448, '\0');
  for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<char>((k * 7 + 3) % 16);
  const std::string name = "E2E Library       ";
  for (size_t c = 0; c < name.size(); ++c) {
    const char ch = name[c];
    p[kNameAt + c] = static_cast<char>(ch >= 'A' && ch <= 'Z'   ? ch - 'A' + 1
                                       : ch >= 'a' && ch <= 'z' ? ch - 'a' + 27
                                       : ch >= '1' && ch <= '9' ? ch - '1' + 53
                                                                : 0);
  }
  return p;
}

// The patch as the temporary area's two DT1 messages.
std::string as_syx(const std::string& patch) {
  std::string out;
  for (const int part : {0, 1}) {
    const size_t from = part == 0 ? 0 : 256, n = part == 0 ? 256 : 192;
    std::string m = {'\xF0', '\x41', '\x00', '\x14', '\x12', '\x00', part == 0 ? '\x00' : '\x02', '\x00'};
    int sum = part == 0 ? 0 : 2;
    for (size_t k = from; k < from + n; ++k) {
      m += patch[k];
      sum += static_cast<unsigned char>(patch[k]);
    }
    m += static_cast<char>((128 - sum % 128) % 128);
    m += '\xF7';
    out += m;
  }
  return out;
}

TEST(SimPtyE2e, TheLibraryScreenSendsAFoundPatchToTheTemporaryArea) {
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed";
  e2e::TempDir work;
  const std::string patch = known_patch();
  std::ofstream(work / "one.syx", std::ios::binary) << as_syx(patch);
  const std::string library = work / "library.db";
  const std::string add = std::string(SYXBOX_BINARY) + " library --library '" + library + "' add '" +
                          (work / "one.syx") + "' >'" + (work / "add.txt") + "' 2>&1 </dev/null";
  ASSERT_EQ(std::system(add.c_str()), 0) << e2e::slurp(work / "add.txt");

  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start(work.path(), {"--dump-temp", work / "after.bin"})) << sim.errors();
  e2e::Syxbox app;
  ASSERT_TRUE(app.start(work.path(), sim.pty(), "--library '" + library + "'"));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"F3"}));
  ASSERT_TRUE(app.tmux.wait_for("Name : ")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"lib", "Enter", "Enter"}));
  ASSERT_TRUE(app.tmux.wait_for("1 patch")) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_TRUE(app.tmux.wait_for("Choice : E2E Library")) << app.tmux.capture();
  ASSERT_TRUE(sim.wait_for("in  DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  EXPECT_EQ(app.tmux.wait_exit(), 0);
  ASSERT_EQ(sim.stop(), 0) << sim.errors();
  EXPECT_TRUE(e2e::slurp(work / "after.bin") == patch) << "the temporary area does not hold the patch found";
}

}  // namespace
