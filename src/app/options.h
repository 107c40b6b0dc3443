// The command line: the host's own options, and the rest for the program.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Options {
  enum class Action { Run, Help, Version, ListMidi, Refuse };
  Action action = Action::Run;
  // "sim", a device path, "hw:CARD,DEV" or "rtmidi:NAME"; empty: the one port there is.
  std::string midi;
  bool mono = false;
  bool mouse = true;
  // The bank load paced by the synthesizer's answers instead of the fixed pauses.
  bool fast_load = false;
  // The program's DOS-style argument list: "SYXBOX" and then what is not a host option.
  std::vector<std::string> program_args;
  std::string error;  // for Refuse
};

constexpr int kExitUsage = 2;

Options parse_options(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();

// For Help, Version and Refuse: writes what they say and gives the exit status. ListMidi
// is answered by the caller, which scans the ports.
int answer_without_running(const Options& options);

}  // namespace host
