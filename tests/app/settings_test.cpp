// Settings that stay: the file read line by line, SYXBOX_MIDI over it, the command line over
// both, for the screens and the commands alike; `syxbox config` tells what is in force.
#include "cli/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "cli/options.h"

namespace {

using app_test::Result;
using cli::SettingKey;

constexpr const char* kPath = "/home/u/.config/syxbox/config";

TEST(SettingsFile, EachLineSetsOneSettingAndALineItCannotReadIsNamedAndPassedOver) {
  const std::string text =
      "# my D-50\n"               // 1
      "midi = /dev/ttyUSB0\n"     // 2
      "device=5\n"                // 3
      "colour = blue\n"           // 4: no such setting
      "  mono   =  yes  \n"       // 5
      "device = 17\n"             // 6: out of range, the 5 stays
      "retries 3\n"               // 7: no '='
      "\n"                        // 8
      "fast-load = maybe\n"       // 9
      "no-mouse = on\r\n"         // 10: a line ended on another system
      "library = /data/d50.db\n"  // 11
      "retries = 0";              // 12: no line feed at the end
  const cli::Settings s = cli::settings_from(kPath, true, text, nullptr);
  struct Want {
    SettingKey key;
    const char* value;
    const char* source;
  };
  const Want wants[] = {
      {SettingKey::Midi, "/dev/ttyUSB0", "line 2"}, {SettingKey::Device, "5", "line 3"},
      {SettingKey::Mono, "yes", "line 5"},          {SettingKey::FastLoad, "no", "default"},
      {SettingKey::NoMouse, "yes", "line 10"},      {SettingKey::Library, "/data/d50.db", "line 11"},
      {SettingKey::Retries, "0", "line 12"},
  };
  for (const Want& w : wants) {
    EXPECT_EQ(s.at(w.key).value, w.value) << w.value;
    const std::string source = s.at(w.key).source;
    EXPECT_EQ(source.substr(source.size() - std::string(w.source).size()), w.source) << w.value;
  }
  EXPECT_EQ(s.unit(), 5);
  EXPECT_EQ(s.retries_count(), 0);
  const std::vector<std::string> warned = {
      std::string(kPath) + " line 4: no setting colour; the line is passed over",
      std::string(kPath) +
          " line 6: device needs the synthesizer's unit number, its MIDI channel 1 to 16; "
          "the line is passed over",
      std::string(kPath) + " line 7: not a \"setting = value\" line; the line is passed over",
      std::string(kPath) + " line 9: fast-load needs yes or no; the line is passed over",
  };
  EXPECT_EQ(s.warnings, warned);
}

TEST(SettingsFile, TheEnvironmentsPortGoesOverTheFilesAndTheCommandLineOverBoth) {
  const cli::Settings file = cli::settings_from(kPath, true, "midi = sim\ndevice = 5\nmono = yes\n", nullptr);
  const cli::Settings env = cli::settings_from(kPath, true, "midi = sim\ndevice = 5\n", "/dev/snd/midiC1D0");
  EXPECT_EQ(env.midi.value, "/dev/snd/midiC1D0");
  EXPECT_EQ(env.midi.source, "SYXBOX_MIDI");
  EXPECT_EQ(cli::settings_from(kPath, true, "midi = sim\n", "").midi.value, "sim") << "set but empty: not set";

  // The screens' options.
  auto screens = [](const cli::Settings& base, std::vector<const char*> args) {
    args.insert(args.begin(), "syxbox");
    return cli::parse_options(static_cast<int>(args.size()), args.data(), base);
  };
  cli::Options o = screens(file, {});
  EXPECT_EQ(o.midi, "sim");
  EXPECT_EQ(o.device, 5);
  EXPECT_TRUE(o.mono);
  o = screens(env, {"--device", "7", "--midi=/dev/ttyS0", "/5"});
  EXPECT_EQ(o.device, 7);
  EXPECT_EQ(o.midi, "/dev/ttyS0");
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"SYXBOX", "/5"}));
  for (const char* bad : {"0", "17", "x", ""}) {
    o = screens(file, {"--device", bad});
    EXPECT_EQ(o.action, cli::Options::Action::Refuse) << bad;
    EXPECT_EQ(o.error, "--device needs the synthesizer's unit number, its MIDI channel 1 to 16") << bad;
  }
}

TEST(SettingsFile, ItsPlaceFollowsXdgConfigHomeElseHome) {
  EXPECT_EQ(cli::config_path_for("/x/conf", "/home/u"), "/x/conf/syxbox/config");
  EXPECT_EQ(cli::config_path_for("relative", "/home/u"), "/home/u/.config/syxbox/config");
  EXPECT_EQ(cli::config_path_for(nullptr, "/home/u"), "/home/u/.config/syxbox/config");
  EXPECT_EQ(cli::config_path_for(nullptr, nullptr), "");
}

// This process's own environment, for once: where the file is looked for, and one that
// is there but cannot be read.
TEST(SettingsFile, LoadedFromXdgConfigHomeAndAFileThatCannotBeReadIsNamed) {
  char dir[] = "/tmp/syxbox-settings-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  std::filesystem::create_directories(base + "/syxbox");
  { std::ofstream(base + "/syxbox/config") << "device = 12\n"; }
  const char* was = std::getenv("XDG_CONFIG_HOME");
  const std::string xdg_before = was ? was : "";
  setenv("XDG_CONFIG_HOME", dir, 1);
  setenv("SYXBOX_MIDI", "sim", 1);
  cli::Settings s = cli::load_settings();
  EXPECT_EQ(s.unit(), 12);
  EXPECT_EQ(s.midi.value, "sim");
  EXPECT_TRUE(s.warnings.empty());
  std::filesystem::remove(base + "/syxbox/config");
  std::filesystem::create_directory(base + "/syxbox/config");  // there, but no file
  s = cli::load_settings();
  EXPECT_EQ(s.unit(), 1);
  EXPECT_EQ(s.warnings, std::vector<std::string>{base + "/syxbox/config: cannot be read; the defaults are used"});
  std::filesystem::remove_all(base + "/syxbox");
  s = cli::load_settings();
  EXPECT_TRUE(s.warnings.empty()) << "no file is no fault";
  EXPECT_FALSE(s.config_found);
  if (was) setenv("XDG_CONFIG_HOME", xdg_before.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  unsetenv("SYXBOX_MIDI");
  std::filesystem::remove_all(base);
}

class ConfigCommand : public app_test::CommandLineTest {};

TEST_F(ConfigCommand, PrintsEverySettingInForceWithWhereItCameFrom) {
  settings = cli::settings_from(kPath, true, "device = 5\nmono = yes\nbogus\n", "sim");
  const Result r = run({"config", "--device", "9", "--library", "/l.db"});
  EXPECT_EQ(0, r.status) << r.err;
  const std::string expected_lines[] = {
      std::string("settings file: ") + kPath + "\n",
      "midi       sim                            SYXBOX_MIDI\n",
      "device     9                              command line\n",
      "fast-load  no                             default\n",
      "mono       yes                            " + std::string(kPath) + " line 2\n",
      "no-mouse   no                             default\n",
      "library    /l.db                          command line\n",
      "retries    2                              default\n",
  };
  std::string expected;
  for (const std::string& line : expected_lines) expected += line;
  EXPECT_EQ(r.out, expected);
  // The line passed over is told once, on standard error, and the command goes on.
  EXPECT_EQ(r.err,
            std::string("syxbox: ") + kPath + " line 3: not a \"setting = value\" line; the line is passed over\n");
  EXPECT_EQ(2, run({"config", "--retries", "100"}).status);
  EXPECT_EQ(2, run({"config", "extra"}).status);
}

TEST_F(ConfigCommand, TheFileCommandsTakeNoUnitNumber) {
  settings = cli::settings_from(kPath, true, "device = 5\n", nullptr);
  EXPECT_EQ(2, run({"list", "a.d50", "--device", "5"}).status) << "a file command speaks to no synthesizer";
  EXPECT_EQ(2, run({"probe", "--device", "5"}).status) << "probe asks every unit";
}

}  // namespace
