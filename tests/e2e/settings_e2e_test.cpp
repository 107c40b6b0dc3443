// A D-50 set to MIDI channel 5, on a pseudo-terminal, and a settings file that says so:
// the screens and the commands reach it with nothing on the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/sim_process.h"
#include "e2e/tmux.h"

namespace {

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

const std::string kBinary = SYXBOX_BINARY;

// The environment of a user whose settings are in dir/conf, and nothing else set for syxbox.
std::vector<std::string> as_user(const e2e::TempDir& dir, std::vector<std::string> args) {
  std::vector<std::string> out = {"env", "-u", "SYXBOX_MIDI", "XDG_CONFIG_HOME=" + dir / "conf", kBinary};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

std::string shell_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + e2e::sh_quote(w);
  return out;
}

TEST(SettingsE2e, AUnitFiveSynthesizerIsReachedByTheSettingsFileAloneAndProbeFindsIt) {
  SKIP_WITHOUT_TMUX();
  e2e::TempDir dir;
  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start(dir.path(), {"--device", "5"})) << sim.errors();
  ASSERT_EQ(0, std::system(("mkdir -p " + e2e::sh_quote(dir / "conf/syxbox")).c_str()));
  {
    std::ofstream config(dir / "conf/syxbox/config");
    config << "# the D-50 on the desk\nmidi = " << sim.pty() << "\ndevice = 5\n";
  }

  // What is in force, and from where.
  const e2e::Result config = e2e::run(as_user(dir, {"config"}));
  EXPECT_EQ(config.status, 0) << config.err;
  EXPECT_NE(config.out.find("device     5"), std::string::npos) << config.out;
  EXPECT_NE(config.out.find(dir / "conf/syxbox/config line 3"), std::string::npos) << config.out;

  // The screens: GET PATCH asks unit 5 and takes its two answers.
  e2e::Syxbox app;
  ASSERT_TRUE(app.tmux.start("cd " + e2e::sh_quote(dir.path()) + " && " + shell_words(as_user(dir, {}))));
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  ASSERT_TRUE(app.choose(e2e::kMenuCol, e2e::kGetPatchRow));
  ASSERT_TRUE(sim.wait_for("out DT1", 5000, 2)) << sim.log();
  ASSERT_TRUE(app.wait_main_menu()) << app.tmux.capture();
  EXPECT_EQ(e2e::log_lines(sim.log(), "in  RQ1"), std::vector<std::string>{"in  RQ1 00-00-00 size 448 sum 3D good"});
  EXPECT_EQ(sim.count("foreign"), 0) << sim.log();
  ASSERT_TRUE(app.tmux.send_keys({"Escape"}));
  ASSERT_TRUE(app.tmux.wait_for("Quit ?")) << app.tmux.capture();  // the patch got is unsaved
  ASSERT_TRUE(app.tmux.send_keys({"Enter"}));
  ASSERT_EQ(app.tmux.wait_exit(), 0) << app.tmux.capture();

  // The commands: probe asks units 1 to 4 in vain, then unit 5.
  const e2e::Result probe = e2e::run(as_user(dir, {"probe"}), "/dev/null", 30000);
  EXPECT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out, "the synthesizer answered as unit 5 (device byte 04h, MIDI channel 5): --device 5\n");
  EXPECT_EQ(sim.count("foreign"), 4) << sim.log();
  const e2e::Result get = e2e::run(as_user(dir, {"get", dir / "p.vce"}), "/dev/null", 30000);
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(e2e::slurp(dir / "p.vce").size(), 261u + 197u) << "two records";
}

}  // namespace
