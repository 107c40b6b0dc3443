// The disk files menu: patch and bank saves and loads, and the DISK DIRECTORY submenu.
#pragma once

#include <cstdint>

namespace syxbox {

// Runs until EXIT or Esc, or until a bank file has been loaded. Called with the mouse
// pointer hidden.
void disk_menu(uint8_t* bank, char* file_name);
void directory_menu();
// Asks for a name and makes that directory in the current one; reports nothing.
void make_directory();

}  // namespace syxbox
