// The command line: `syxbox COMMAND ...` does one job and ends, with no terminal needed.
// Exit status 0 done, 1 a file or a transfer failed (or, for diff, the files differ), 2 a
// usage error; errors are one line on standard error.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/machine_run.h"
#include "cli/settings.h"
#include "machine/ports.h"

namespace cli {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// True when the arguments are for the command line (a command name first, or --help)
// rather than for the screens.
bool wants_command_line(int argc, const char* const* argv);

// The world the command line works in; tests put their own in.
struct CommandWorld {
  machine::Clock* clock = nullptr;
  // The link for a --midi argument (empty: the one port there is); null with `error`.
  std::function<std::unique_ptr<machine::MidiLink>(const std::string& midi, std::string& error)> open_link;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  machine::Files* files = nullptr;  // where the commands' files are saved
  bool progress = false;            // draw a progress bar on err (it is a terminal)
  RunOnMachine run_on_machine;      // a transfer's operation, in the program on a machine
  // The settings of the file and the environment; the command's own options go over them.
  Settings settings;
};
// args without the program's name.
int run_command(const std::vector<std::string>& args, CommandWorld& world);

std::string command_help();

// Whether a first argument is meant as a command: a word, not an option or the switch.
bool names_a_command(const std::string& arg);
// "no command lst; did you mean list? (syxbox --help)": the usage error for a word that is
// not a command, or a command given after an option.
std::string unknown_command_text(const std::string& word);

}  // namespace cli
