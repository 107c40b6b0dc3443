// DOS's rules for names: wildcard matching and the order a directory listing is shown in.
// Pure functions over host names, kept apart from the file system so they can be fuzzed.
#pragma once

#include <string>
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

// The same name without regard to case, as DOS compares names.
bool same_name(std::string_view a, std::string_view b);

// The program's names are code page 437, the host's UTF-8. A host name is shown through
// the code page where it has the character, and as '?' otherwise: control characters,
// bytes that are no UTF-8 and characters the code page lacks. Bytes below 80h pass as
// they are both ways.
std::string to_host_name(std::string_view dos_name);
std::string to_dos_name(std::string_view host_name);

}  // namespace dos
