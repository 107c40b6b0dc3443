// New patches from old on the command line: randomize, mutate, blend and morph, each from
// a seed given or printed, so a result can be made again.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"

namespace cli {

inline constexpr const char* kVariationCommands[] = {"randomize", "mutate", "blend", "morph"};
bool is_variation_command(const std::string& command);
// args as given, the command's name first.
int variation_command(const std::vector<std::string>& args, CommandWorld& world);

}  // namespace cli
