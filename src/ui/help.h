#pragma once

namespace syxbox {

void show_help(int video_mode);
void help_page_1(int video_mode);
void help_page_2(int video_mode);

}  // namespace syxbox
