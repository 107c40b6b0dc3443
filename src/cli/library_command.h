// `syxbox library ...`: the patch library from the command line.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace cli {

// args[0] is "library". Exit status as for every command: 0 done, 1 failed, 2 usage.
int library_command(const std::vector<std::string>& args, CommandWorld& world);

// Where the library lives without --library: $XDG_DATA_HOME/syxbox/library.db, or
// ~/.local/share/syxbox/library.db.
std::string default_library_path();

std::string library_help();

}  // namespace cli
