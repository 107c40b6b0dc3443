// The settings in force, for the screens and every command alike: the settings file under
// it, the environment's SYXBOX_MIDI over that, the command line over both. Nothing here
// writes the file.
#pragma once

#include <string>
#include <vector>

namespace cli {

enum class SettingKey { Midi, Device, FastLoad, Mono, NoMouse, Library, Retries };

struct Setting {
  std::string value;   // as the file or the command line gives it; empty: not set
  std::string source;  // "default", "PATH line N", "SYXBOX_MIDI", "command line"
};

struct Settings {
  Setting midi, device{"1", "default"}, fast_load{"no", "default"}, mono{"no", "default"}, no_mouse{"no", "default"},
      library, retries{"2", "default"};
  std::string config_path;  // empty: no place for it (no HOME)
  bool config_found = false;
  // The file's lines that were passed over, each "PATH line N: why".
  std::vector<std::string> warnings;

  Setting& at(SettingKey key);
  const Setting& at(SettingKey key) const;
  int unit() const;  // 1-16, the synthesizer's MIDI channel
  int retries_count() const;
  bool flag(SettingKey key) const;
};

struct SettingSpec {
  SettingKey key;
  const char* name;  // in the file, and after "--" on the command line
  bool takes_value;  // false: a switch on the command line, yes or no in the file
  const char* about;
};
const std::vector<SettingSpec>& setting_specs();

// The text of a value as it may be set: a unit 1-16, retries 0-99, yes or no; false with
// the reason.
bool check_setting(SettingKey key, std::string& value, std::string& why);

// $XDG_CONFIG_HOME/syxbox, or ~/.config/syxbox: where the user's files for syxbox live;
// empty when neither is known.
std::string config_dir_for(const char* xdg_config_home, const char* home);
// The same from this process's environment.
std::string config_dir();
// The settings file in it: config_dir_for(...) + "/config"; empty when neither is known.
std::string config_path_for(const char* xdg_config_home, const char* home);

// The file's text read into the defaults, then SYXBOX_MIDI (null: not set) over it.
Settings settings_from(const std::string& path, bool found, const std::string& text, const char* syxbox_midi);
// The same from this process's environment and the file it names.
Settings load_settings();

// One of the setting options at args[i] ("--device 5", "--device=5", "--mono"), applied
// with source "command line" and i moved past its value. Returns false when args[i] is not
// one of `allowed`; true with `error` set when it is, but its value cannot be used.
bool read_setting_option(const std::vector<std::string>& args, size_t& i, const std::vector<SettingKey>& allowed,
                         Settings& settings, std::string& error);

// "device     5      PATH line 3": every setting in force and where it came from.
std::string settings_report(const Settings& settings);

}  // namespace cli
