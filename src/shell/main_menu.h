#pragma once

namespace syxbox {

void main_menu();

}  // namespace syxbox
