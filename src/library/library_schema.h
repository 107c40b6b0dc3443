// The library's schema, as the steps that built it: migration n takes a library from
// version n - 1 to n, and PRAGMA user_version says which it has reached.
#pragma once

#include <span>
#include <string_view>

namespace syxbox::library {

std::span<const std::string_view> schema_migrations();
inline int schema_version() { return static_cast<int>(schema_migrations().size()); }

// The tables that the first step makes, which every library has.
std::span<const std::string_view> first_tables();
// A table that some step makes (the name index's own tables included).
bool is_library_table(std::string_view name);

}  // namespace syxbox::library
