#include "app/library/tags.h"

namespace syxbox::library {

namespace {

constexpr size_t kLongestTag = 24;

constexpr std::string_view kDefaultRules =
    "# syxbox library autotag: the tags a patch is given by its name.\n"
    "# Each line is a tag, then the patterns that give it: a patch whose name holds one of\n"
    "# them (case ignored; '*' any letters, '?' one) gets the tag. A tag you set or took\n"
    "# off yourself (library tag, library untag) is never changed by these rules.\n"
    "lead     lead solo sync\n"
    "pad      pad warm sweep atmos space\n"
    "bass     bass\n"
    "brass    brass horn trumpet trombone tuba\n"
    "strings  string violin viola cello orch\n"
    "keys     piano rhodes clav harpsi keys e.p\n"
    "organ    organ\n"
    "bell     bell chime glock vibe marimba celest\n"
    "pluck    pluck harp guitar gtr koto pizz\n"
    "choir    choir voice vox aah ooh\n"
    "fx       fx noise wind\n";

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::optional<std::string> tag_name(std::string_view text) {
  if (text.empty() || text.size() > kLongestTag) return std::nullopt;
  std::string tag;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
    tag += c;
  }
  return tag;
}

std::string_view default_rules_text() { return kDefaultRules; }

bool parse_rules(std::string_view text, std::vector<TagRule>& rules, std::string& why) {
  rules.clear();
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = words_of(line);
    if (words.empty()) continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    const auto tag = tag_name(words[0]);
    if (!tag) return why = at + std::string(words[0]) + " is not a tag (letters, digits and '-')", false;
    if (words.size() < 2) return why = at + "the tag " + *tag + " has no name pattern after it", false;
    TagRule rule{*tag, {}};
    for (size_t i = 1; i < words.size(); ++i) rule.patterns.emplace_back(words[i]);
    rules.push_back(std::move(rule));
  }
  return true;
}

std::vector<std::string> starting_tags() {
  std::vector<TagRule> rules;
  std::string why;
  parse_rules(kDefaultRules, rules, why);
  std::vector<std::string> tags;
  for (const auto& r : rules) tags.push_back(r.tag);
  return tags;
}

}  // namespace syxbox::library
