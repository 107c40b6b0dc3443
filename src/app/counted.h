// A count with its noun as English has it: "1 patch", "2 patches", "0 banks".
#pragma once

#include <string>

namespace app {

inline std::string counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace app
