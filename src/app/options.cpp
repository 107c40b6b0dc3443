#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/link_factory.h"

namespace host {

std::string usage_text() {
  return "Usage: syxbox [host options] [/level]\n"
         "\n"
         "  /2 /3 /5 /7       the MIDI interface's interrupt level (2 unless chosen)\n"
         "\n"
         "Host options:\n"
         "  --midi sim|PATH|hw:CARD,DEV|rtmidi:NAME\n"
         "                    where the MIDI interface is wired: the simulated synthesizer\n"
         "                    (sim), a raw MIDI device (a path or hw:CARD,DEV) or an RtMidi\n"
         "                    port whose name contains NAME. Without it, the one MIDI port\n"
         "                    this machine has; none or several: the interface is absent\n"
         "  --list-midi       the MIDI ports found, each with its --midi argument\n"
         "  --mono            a monochrome display whatever the terminal can show\n"
         "  --no-mouse        run as on a PC without a mouse driver\n"
         "  --fast-load       BULK Load sends each packet as soon as the synthesizer has\n"
         "                    acknowledged the one before, not on the fixed schedule\n"
         "  --help            this text\n"
         "  --version         the program's version\n";
}

std::string version_text() { return "syxbox " SYXBOX_VERSION "\n"; }

Options parse_options(int argc, const char* const* argv) {
  Options o;
  o.program_args.push_back("SYXBOX");
  auto refuse = [&o](const std::string& why) {
    o.action = Options::Action::Refuse;
    o.error = why;
    return o;
  };
  bool host_options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (host_options_ended || arg.rfind("--", 0) != 0) {
      o.program_args.push_back(arg);
      continue;
    }
    if (arg == "--") {
      host_options_ended = true;
    } else if (arg == "--midi" || arg.rfind("--midi=", 0) == 0) {
      if (arg == "--midi") {
        if (i + 1 >= argc) return refuse("--midi needs a value: sim or a device path");
        o.midi = argv[++i];
      } else {
        o.midi = arg.substr(std::strlen("--midi="));
      }
      if (o.midi.empty()) return refuse("--midi needs a value: sim or a device path");
      if (const std::string why = midi_argument_refused(o.midi); !why.empty()) return refuse(why);
    } else if (arg == "--list-midi") {
      if (o.action == Options::Action::Run) o.action = Options::Action::ListMidi;
    } else if (arg == "--mono") {
      o.mono = true;
    } else if (arg == "--no-mouse") {
      o.mouse = false;
    } else if (arg == "--fast-load") {
      o.fast_load = true;
    } else if (arg == "--help") {
      o.action = Options::Action::Help;
    } else if (arg == "--version") {
      o.action = Options::Action::Version;
    } else {
      return refuse("unknown option " + arg);
    }
  }
  return o;
}

int answer_without_running(const Options& options) {
  switch (options.action) {
    case Options::Action::Help:
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    case Options::Action::Version:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case Options::Action::Refuse:
      std::fprintf(stderr, "syxbox: %s\n%s", options.error.c_str(), usage_text().c_str());
      return kExitUsage;
    case Options::Action::Run:
    case Options::Action::ListMidi:
      break;
  }
  return 0;
}

}  // namespace host
