// The commands that read and change a patch parameter by parameter, by the instrument's
// parameter table: show, set, params.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"

namespace cli {

inline constexpr const char* kPatchCommands[] = {"show", "set", "params", "diff"};
bool is_patch_command(const std::string& command);
// args as given, the command's name first.
int patch_command(const std::vector<std::string>& args, CommandWorld& world);

// "patch 12 lower.p2.tva.level 101 > 100", a line for each value above its maximum in what
// the file gave; kExitFailed when there is one, else kExitDone.
int report_values_past_range(Job& job, const syxbox::formats::Contents& c);

}  // namespace cli
