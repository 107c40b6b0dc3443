#include "app/silent_screen.h"

namespace app {

void SilentScreen::poll_input(uint64_t, std::vector<machine::InputEvent>& out) {
  const size_t before = out.size();
  ++asked_;
  given_ += static_cast<int>(out.size() - before);
}

}  // namespace app
