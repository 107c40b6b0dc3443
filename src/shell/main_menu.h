#pragma once

namespace syxbox {

void main_menu();

// The parts of main_menu, for tests.
void draw_main_screen();  // also sets the program state to nothing held
void main_menu_loop();    // returns on EXIT, Esc or the exit label
using MenuAction = void (*)();
MenuAction menu_action_for(int result);  // nullptr when the result runs nothing

}  // namespace syxbox
