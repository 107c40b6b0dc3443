#include "app/silent_screen.h"

namespace app {

void SilentScreen::poll_input(uint64_t, std::vector<machine::InputEvent>& out) {
  // No key is typed here: the command line's transfers wait for none. Whatever this screen
  // ever hands over is counted, so that a run can tell it was given nothing.
  const size_t before = out.size();
  given_ += static_cast<int>(out.size() - before);
}

}  // namespace app
