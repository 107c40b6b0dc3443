#include "state/state_reset.h"

#include <vector>

namespace syxbox {
namespace {
std::vector<void (*)()>& hooks() {
  static std::vector<void (*)()> list;
  return list;
}
}  // namespace

StateReset::StateReset(void (*reset)()) { hooks().push_back(reset); }

void reset_program_state() {
  for (auto* reset : hooks()) reset();
}

}  // namespace syxbox
