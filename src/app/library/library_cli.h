// `syxbox library ...`: the patch library from the command line.
#pragma once

#include <string>

namespace syxbox::library {

// argv[0] is "library". Exit status: 0 done, 1 failed, 2 not understood.
int library_main(int argc, char** argv);

// Where the library lives without --library: $XDG_DATA_HOME/syxbox/library.db, or
// ~/.local/share/syxbox/library.db.
std::string default_library_path();

extern const char* const kLibraryHelp;

}  // namespace syxbox::library
