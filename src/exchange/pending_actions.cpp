// Menu actions not built yet; each goes when its operation lands.
#include "shell/menu_actions.h"

namespace syxbox {
}  // namespace syxbox
