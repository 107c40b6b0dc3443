// The program's entry and its two ways out.
#pragma once

namespace syxbox {

// Program entry: the DOS-style argument list (argv[0] is the program's name).
int program_main(int argc, const char* const* argv);
void orderly_exit();
[[noreturn]] void abort_exit();

}  // namespace syxbox
