// The LIBRARY screen: patches of the library found by name and tag, in a list worked like
// every list. Enter sends the one under the bar to the temporary area to be heard, and keys
// put it into the bank held, show it in the patch view, tag it and make it a favourite.
#pragma once

namespace syxbox {

// The list's shape: three columns of 16 names, each with its favourite mark after it.
constexpr int kShelfRows = 16, kShelfColumns = 3;
constexpr int kShelfHits = kShelfRows * kShelfColumns;

// menu_library (state/menu_actions.h) is the screen, from F3 in the main menu.

}  // namespace syxbox
