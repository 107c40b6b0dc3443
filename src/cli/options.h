// The command line: the host's own options, and the rest for the program.
#pragma once

#include <string>
#include <vector>

#include "cli/settings.h"

namespace cli {

struct Options {
  enum class Action { Run, Help, Version, ListMidi, Refuse };
  Action action = Action::Run;
  // "sim", a device path, "hw:CARD,DEV" or "rtmidi:NAME"; empty: the one port there is.
  std::string midi;
  bool mono = false;
  bool mouse = true;
  // The bank load paced by the synthesizer's answers instead of the fixed pauses.
  bool fast_load = false;
  // The patch library's file; empty: the default place. From the command line, not the
  // settings file, it must be named to `syxbox library` too.
  std::string library;
  bool library_from_command_line = false;
  int device = 1;  // the synthesizer's unit number, 1-16: its device byte less one
  // The program's DOS-style argument list: "SYXBOX" and then what is not a host option.
  std::vector<std::string> program_args;
  std::string error;  // for Refuse
};

// The command line over the settings (of the file and the environment); without them, over
// the defaults alone.
Options parse_options(int argc, const char* const* argv, const Settings& base = Settings());
std::string usage_text();
std::string version_text();

// For Help, Version and Refuse: writes what they say and gives the exit status. ListMidi
// is answered by the caller, which scans the ports.
int answer_without_running(const Options& options);

}  // namespace cli
