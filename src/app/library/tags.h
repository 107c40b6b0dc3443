// Tags as the user writes them, and the name rules that autotag reads: a plain text file
// the user may edit, or the rules built in when there is none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace syxbox::library {

// The tag as stored (letters folded to lower case), or none when `text` is no tag: 1-24
// letters, digits and '-'.
std::optional<std::string> tag_name(std::string_view text);

struct TagRule {
  std::string tag;
  std::vector<std::string> patterns;  // name patterns as find reads them
};

// The rules file's text when the user has none, written out by `autotag --write-rules`.
std::string_view default_rules_text();
// Each line "TAG PATTERN...", '#' starting a comment; false with "line N: ..." in `why`.
bool parse_rules(std::string_view text, std::vector<TagRule>& rules, std::string& why);
// The tags of the built-in rules, in their order: the tags a library starts with.
std::vector<std::string> starting_tags();

}  // namespace syxbox::library
