#include "cli/options.h"

#include "cli/command_line.h"

#include <cstdio>
#include <cstring>

namespace cli {

std::string usage_text() {
  return "Usage: syxbox [host options] [/level]\n"
         "\n"
         "  /2 /3 /5 /7       the MIDI interface's interrupt level (2 unless chosen); any\n"
         "                    other is refused with status 2\n"
         "\n"
         "Host options:\n"
         "  --midi sim|PATH|hw:CARD,DEV|rtmidi:NAME\n"
         "                    where the MIDI interface is wired: the simulated synthesizer\n"
         "                    (sim), a raw MIDI device (a path or hw:CARD,DEV) or an RtMidi\n"
         "                    port whose name contains NAME. Without it, the one MIDI port\n"
         "                    this machine has; none or several: the interface is absent\n"
         "  --device N        the synthesizer's unit number: the MIDI channel set on it, 1-16\n"
         "                    (1); every system exclusive message carries it, answers on\n"
         "                    another are not taken, and notes go on channel N\n"
         "  --list-midi       the MIDI ports found, each with its --midi argument\n"
         "  --mono            a monochrome display whatever the terminal can show\n"
         "  --no-mouse        run as on a PC without a mouse driver\n"
         "  --library FILE    the patch library the LIBRARY screen (F3) finds in, as syxbox\n"
         "                    library uses it (default: the settings file's, else\n"
         "                    $XDG_DATA_HOME/syxbox/library.db)\n"
         "  --fast-load       BULK Load sends each packet as soon as the synthesizer has\n"
         "                    acknowledged the one before, not on the fixed schedule\n"
         "  --help            this text\n"
         "  --version         the program's version\n"
         "\n"
         "Settings that stay: $XDG_CONFIG_HOME/syxbox/config (or ~/.config/syxbox/config), lines\n"
         "of \"setting = value\": midi, device, fast-load, mono, no-mouse (yes or no), library,\n"
         "retries; SYXBOX_MIDI over the file's midi, the command line over both (syxbox config\n"
         "shows them).\n"
         "Exit status: 0 after EXIT, 2 a usage error or a refused switch, 3 the MIDI interface\n"
         "not talking (after its screen).\n";
}

std::string version_text() { return "syxbox " SYXBOX_VERSION "\n"; }

Options parse_options(int argc, const char* const* argv, const Settings& base) {
  Options o;
  o.program_args.push_back("SYXBOX");
  auto refuse = [&o](const std::string& why) {
    o.action = Options::Action::Refuse;
    o.error = why;
    return o;
  };
  static const std::vector<SettingKey> kScreens = {SettingKey::Midi, SettingKey::Device,  SettingKey::FastLoad,
                                                   SettingKey::Mono, SettingKey::NoMouse, SettingKey::Library};
  Settings settings = base;
  const std::vector<std::string> args(argv, argv + argc);
  bool host_options_ended = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (host_options_ended || arg.rfind("--", 0) != 0) {
      // The first argument is the switch or nothing: a word there is a command mistyped.
      if (!host_options_ended && o.program_args.size() == 1 && names_a_command(arg))
        return refuse(unknown_command_text(arg));
      o.program_args.push_back(arg);
      continue;
    }
    std::string error;
    if (arg == "--") {
      host_options_ended = true;
    } else if (read_setting_option(args, i, kScreens, settings, error)) {
      if (!error.empty()) return refuse(error);
    } else if (arg == "--list-midi") {
      if (o.action == Options::Action::Run) o.action = Options::Action::ListMidi;
    } else if (arg == "--help") {
      o.action = Options::Action::Help;
    } else if (arg == "--version") {
      o.action = Options::Action::Version;
    } else {
      return refuse("unknown option " + arg);
    }
  }
  o.midi = settings.midi.value;
  o.device = settings.unit();
  o.fast_load = settings.flag(SettingKey::FastLoad);
  o.mono = settings.flag(SettingKey::Mono);
  o.mouse = !settings.flag(SettingKey::NoMouse);
  o.library = settings.library.value;
  o.library_from_command_line = o.library != base.library.value;
  return o;
}

int answer_without_running(const Options& options) {
  switch (options.action) {
    case Options::Action::Help: std::fputs(usage_text().c_str(), stdout); return 0;
    case Options::Action::Version: std::fputs(version_text().c_str(), stdout); return 0;
    case Options::Action::Refuse:
      std::fprintf(stderr, "syxbox: %s\n%s", options.error.c_str(), usage_text().c_str());
      return kExitUsage;
    case Options::Action::Run:
    case Options::Action::ListMidi: break;
  }
  return 0;
}

}  // namespace cli
