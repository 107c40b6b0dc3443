// Menu actions not built yet; each goes when its operation lands.
#include "shell/menu_actions.h"

namespace syxbox {
void menu_get_patch() {}
void menu_send_patch() {}
void menu_bulk_dump() {}
void menu_bulk_load() {}
void menu_program_change() {}
}  // namespace syxbox
