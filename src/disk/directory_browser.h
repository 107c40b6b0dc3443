// The directory browser: a six-row window onto the extension-less names of the current
// directory, scrolled by its arrows, changing into the name picked.
#pragma once

namespace syxbox {

constexpr int kBrowserNames = 64;
constexpr int kBrowserRows = 6;

void browse_directories();

}  // namespace syxbox
