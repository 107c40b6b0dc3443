// Writing a file so that it is there whole or not changed at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace syxbox::library {

// A temporary beside `path`, synced, renamed over it, and the directory synced. False
// (and the reason in `why`) when any step fails; the temporary is then removed.
bool write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why);

}  // namespace syxbox::library
