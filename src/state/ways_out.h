// The program's two ways out, which any subsystem may take; start-up defines them.
#pragma once

namespace syxbox {

void orderly_exit();
[[noreturn]] void abort_exit();

}  // namespace syxbox
