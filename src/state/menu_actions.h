// The main menu's actions, each defined beside the operation it runs; the menu, above
// every subsystem, calls them.
#pragma once

namespace syxbox {

void menu_get_patch();       // exchange/get_patch
void menu_send_patch();      // exchange/send_patch
void menu_bulk_dump();       // exchange/bulk_dump
void menu_bulk_load();       // exchange/bulk_load
void menu_disk_files();      // disk/disk_menu
void menu_pick_patch();      // bank/bank_listing
void menu_program_change();  // exchange/program_change
void menu_library();         // shelf/library_screen

}  // namespace syxbox
