#include "cli/settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/library_command.h"
#include "cli/midi_argument.h"

namespace cli {

namespace {

constexpr const char* kFromCommandLine = "command line";

std::string trimmed_blanks(const std::string& s) {
  const size_t from = s.find_first_not_of(" \t\r");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t\r") - from + 1);
}

bool small_number(const std::string& text, int min, int max, int& n) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  n = std::stoi(text);
  return n >= min && n <= max;
}

const SettingSpec* spec_named(const std::string& name) {
  for (const SettingSpec& s : setting_specs())
    if (name == s.name) return &s;
  return nullptr;
}

}  // namespace

const std::vector<SettingSpec>& setting_specs() {
  static const std::vector<SettingSpec> specs = {
      {SettingKey::Midi, "midi", true, "the MIDI port, as --midi takes it"},
      {SettingKey::Device, "device", true, "the synthesizer's unit number, its MIDI channel 1-16"},
      {SettingKey::FastLoad, "fast-load", false, "the screens' BULK Load paced by the answers"},
      {SettingKey::Mono, "mono", false, "a monochrome display"},
      {SettingKey::NoMouse, "no-mouse", false, "run as on a PC without a mouse driver"},
      {SettingKey::Library, "library", true, "the patch library's file"},
      {SettingKey::Retries, "retries", true, "a bad packet of a dump or load tried again, 0-99"},
  };
  return specs;
}

Setting& Settings::at(SettingKey key) {
  switch (key) {
    case SettingKey::Midi: return midi;
    case SettingKey::Device: return device;
    case SettingKey::FastLoad: return fast_load;
    case SettingKey::Mono: return mono;
    case SettingKey::NoMouse: return no_mouse;
    case SettingKey::Library: return library;
    case SettingKey::Retries: break;
  }
  return retries;
}

const Setting& Settings::at(SettingKey key) const { return const_cast<Settings*>(this)->at(key); }

int Settings::unit() const {
  int n = 1;
  return small_number(device.value, 1, 16, n) ? n : 1;
}

int Settings::retries_count() const {
  int n = 2;
  return small_number(retries.value, 0, 99, n) ? n : 2;
}

bool Settings::flag(SettingKey key) const { return at(key).value == "yes"; }

bool check_setting(SettingKey key, std::string& value, std::string& why) {
  int n = 0;
  switch (key) {
    case SettingKey::Device:
      if (small_number(value, 1, 16, n)) return true;
      return why = "needs the synthesizer's unit number, its MIDI channel 1 to 16", false;
    case SettingKey::Retries:
      if (small_number(value, 0, 99, n)) return true;
      return why = "needs a number from 0 to 99", false;
    case SettingKey::FastLoad:
    case SettingKey::Mono:
    case SettingKey::NoMouse:
      if (value == "yes" || value == "true" || value == "on" || value == "1") return value = "yes", true;
      if (value == "no" || value == "false" || value == "off" || value == "0") return value = "no", true;
      return why = "needs yes or no", false;
    case SettingKey::Midi:
      if (value.empty()) return why = "needs a port: sim, a device path or rtmidi:NAME", false;
      // Said as "--midi rtmidi:X: why" on the command line and "midi rtmidi:X: why" in the file.
      why = midi_argument_refused(value);
      if (why.rfind("--midi ", 0) == 0) why.erase(0, 7);
      return why.empty();
    case SettingKey::Library:
      if (!value.empty()) return true;
      return why = "needs a file", false;
  }
  return false;
}

std::string config_dir_for(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/') return std::string(xdg_config_home) + "/syxbox";
  if (home && home[0]) return std::string(home) + "/.config/syxbox";
  return "";
}

std::string config_dir() { return config_dir_for(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

std::string config_path_for(const char* xdg_config_home, const char* home) {
  const std::string dir = config_dir_for(xdg_config_home, home);
  return dir.empty() ? "" : dir + "/config";
}

Settings settings_from(const std::string& path, bool found, const std::string& text, const char* syxbox_midi) {
  Settings s;
  s.config_path = path;
  s.config_found = found;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = path + " line " + std::to_string(number);
    const std::string bare = trimmed_blanks(line);
    if (bare.empty() || bare[0] == '#') continue;
    const size_t eq = bare.find('=');
    auto pass_over = [&](const std::string& why) {
      s.warnings.push_back(where + ": " + why + "; the line is passed over");
    };
    if (eq == std::string::npos) {
      pass_over("not a \"setting = value\" line");
      continue;
    }
    const std::string name = trimmed_blanks(bare.substr(0, eq));
    std::string value = trimmed_blanks(bare.substr(eq + 1));
    const SettingSpec* spec = spec_named(name);
    std::string why;
    if (!spec) {
      pass_over("no setting " + name);
    } else if (!check_setting(spec->key, value, why)) {
      pass_over(name + " " + why);
    } else {
      s.at(spec->key) = {value, where};
    }
  }
  if (syxbox_midi && syxbox_midi[0]) s.midi = {syxbox_midi, "SYXBOX_MIDI"};
  return s;
}

Settings load_settings() {
  const std::string path = config_path_for(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  std::string text;
  bool found = false;
  std::string unreadable;
  std::error_code ec;
  if (!path.empty() && std::filesystem::exists(path, ec)) {
    found = true;
    std::ifstream in(path, std::ios::binary);
    if (in && std::filesystem::is_regular_file(path, ec)) {
      std::ostringstream all;
      all << in.rdbuf();
      text = all.str();
    } else {
      unreadable = path + ": cannot be read; the defaults are used";
    }
  }
  Settings s = settings_from(path, found, text, std::getenv("SYXBOX_MIDI"));
  if (!unreadable.empty()) s.warnings.insert(s.warnings.begin(), unreadable);
  return s;
}

bool read_setting_option(const std::vector<std::string>& args, size_t& i, const std::vector<SettingKey>& allowed,
                         Settings& settings, std::string& error) {
  const std::string& a = args[i];
  if (a.rfind("--", 0) != 0) return false;
  const size_t eq = a.find('=');
  const SettingSpec* spec = spec_named(a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
  if (!spec) return false;
  bool ok = false;
  for (SettingKey k : allowed) ok = ok || k == spec->key;
  if (!ok) return false;
  if (!spec->takes_value) {
    if (eq != std::string::npos) return false;
    settings.at(spec->key) = {"yes", kFromCommandLine};
    return true;
  }
  std::string value;
  if (eq != std::string::npos) value = a.substr(eq + 1);
  else if (i + 1 < args.size()) value = args[++i];
  std::string why;
  if (!check_setting(spec->key, value, why)) {
    error = "--" + std::string(spec->name) + " " + why;
    return true;
  }
  settings.at(spec->key) = {value, kFromCommandLine};
  return true;
}

std::string settings_report(const Settings& s) {
  std::string out = "settings file: " + (s.config_path.empty() ? std::string("none (no HOME)") : s.config_path) +
                    (s.config_found || s.config_path.empty() ? "" : " (not there)") + "\n";
  for (const SettingSpec& spec : setting_specs()) {
    const Setting& setting = s.at(spec.key);
    std::string value = setting.value;
    if (value.empty() && spec.key == SettingKey::Midi) value = "(the one MIDI port there is)";
    if (value.empty() && spec.key == SettingKey::Library) value = default_library_path();
    const std::string source = setting.source.empty() ? "default" : setting.source;
    char line[512];
    std::snprintf(line, sizeof line, "%-10s %-30s %s\n", spec.name, value.c_str(), source.c_str());
    out += line;
  }
  for (const std::string& w : s.warnings) out += "passed over: " + w + "\n";
  return out;
}

}  // namespace cli
