// The library's schema, as the steps that built it: migration n takes a library from
// version n - 1 to n, and PRAGMA user_version says which it has reached.
#pragma once

#include <span>
#include <string_view>

namespace syxbox::library {

std::span<const std::string_view> schema_migrations();
inline int schema_version() { return static_cast<int>(schema_migrations().size()); }

}  // namespace syxbox::library
