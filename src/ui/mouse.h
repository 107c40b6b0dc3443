// The mouse driver (interrupt 33h) and the cursor shape (interrupt 10h, function 01h).
// Mouse positions are the driver's text-mode pixels, 8 a cell.
#pragma once

namespace syxbox {

int mouse_reset();  // 0 when no driver is installed
void mouse_show();
void mouse_hide();
void mouse_status(int& buttons, int& x, int& y);
void mouse_set_position(int x, int y);
int mouse_buttons();  // bit 0 left, bit 1 right, bit 2 middle
void mouse_x_range(int min, int max);
void mouse_y_range(int min, int max);

void cursor_shape(int start, int end);
void cursor_hide();
void cursor_show();

}  // namespace syxbox
