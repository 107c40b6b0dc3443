// The program's entry and its two ways out.
#pragma once

#include "state/ways_out.h"

namespace syxbox {

// Program entry: the DOS-style argument list (argv[0] is the program's name).
int program_main(int argc, const char* const* argv);

}  // namespace syxbox
