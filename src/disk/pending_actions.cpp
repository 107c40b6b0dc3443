// Menu actions not built yet; each goes when its operation lands.
#include "shell/menu_actions.h"

namespace syxbox {
void menu_disk_files() {}
void menu_pick_patch() {}
}  // namespace syxbox
