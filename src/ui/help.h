#pragma once

namespace syxbox {

void show_help(int video_mode);
// From a page of its own: 3 is the patch view's, 4 the editor's, 5 the LIBRARY screen's.
constexpr int kLibraryHelpPage = 5;
void show_help_at(int page, int video_mode);
void help_page_1(int video_mode);
void help_page_2(int video_mode);
void help_page_3(int video_mode);
void help_page_4(int video_mode);
void help_page_5(int video_mode);

}  // namespace syxbox
