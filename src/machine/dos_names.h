// DOS's rules for names: wildcard matching and the order a directory listing is shown in.
// Pure functions over host names, kept apart from the file system so they can be fuzzed.
#pragma once

#include <string_view>

namespace dos {

// A name splits at its last dot into a base and an extension; "." and ".." have no
// extension. Each part of the pattern is matched against the same part of the name:
// '*' matches the rest of the part, '?' one character or the end of the part, anything
// else itself without regard to case. A pattern without a dot ("*") therefore matches
// only names without an extension.
bool name_matches(std::string_view pattern, std::string_view name);

// The order of a listing: "." then "..", then the rest without regard to case (ties in
// byte order, so the order never depends on the host's directory order).
bool name_before(std::string_view a, std::string_view b);

// A dot-file other than "." and "..", which DOS never shows.
bool is_hidden(std::string_view name);

}  // namespace dos
