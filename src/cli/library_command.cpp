#include "cli/library_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "bank/bank_image.h"
#include "bank/record_check.h"
#include "cli/commands.h"
#include "cli/file_store.h"
#include "cli/library_import.h"
#include "cli/progress_bar.h"
#include "formats/formats.h"
#include "library/library.h"
#include "library/sqlite_db.h"

namespace cli {

using namespace syxbox::library;
namespace fs = std::filesystem;
namespace formats = syxbox::formats;
using syxbox::kPatchCount;
using syxbox::RecordFault;

std::string library_help() {
  return "usage: syxbox library [--library FILE] COMMAND ...\n"
         "\n"
         "A library of every patch in the bank and patch files added to it, each patch stored\n"
         "once by its content with every place it was found.\n"
         "\n"
         "  add PATH...           add .d50, .vce and .syx files, and directory trees of them;\n"
         "                        a file added before and unchanged adds nothing; .syx files\n"
         "                        of other makers are counted and passed over; what cannot be\n"
         "                        read in a tree (a FIFO, a link loop, a locked directory) is\n"
         "                        named as skipped\n"
         "  remove PATH...        take files, or every file under a directory, out of the\n"
         "                        library, with the patches found nowhere else\n"
         "  prune [PATH...]       remove every file (under PATH) that is gone from the disk or\n"
         "                        holds other bytes now\n"
         "  find [--json] TEXT    patches whose name holds TEXT, case ignored, '*' and '?' as in\n"
         "                        file names; each with its id, name and where it was found\n"
         "                        (--json: a path that is no UTF-8 has its bytes in hex beside\n"
         "                        it, as path_bytes)\n"
         "    --tag TAG --fav --hidden\n"
         "                        only patches with the tag (given again: with every one), only\n"
         "                        favourites; TEXT may then be left out; hidden patches are left\n"
         "                        out unless --hidden\n"
         "    --where 'NAME=VALUE ...'\n"
         "                        only patches whose parameters have those values: a dotted name\n"
         "                        (upper.p1.tvf.cutoff, patch.reverb.type), =, !=, <, <=, > or\n"
         "                        >=, a value as the synthesizer shows it\n"
         "    --limit N           show the first N (100) and say how many more there are\n"
         "  tag ID... TAG         put a tag on patches (untag: take it off, and autotag leaves\n"
         "                        it off)\n"
         "  fav ID...             make patches favourites (unfav: no longer)\n"
         "  hide ID...            leave patches out of find (unhide: no longer)\n"
         "  tags                  the tags in use and the starting ones, with how many patches\n"
         "  autotag [--rules FILE] [--write-rules]\n"
         "                        tag patches by name rules, from FILE or\n"
         "                        $XDG_CONFIG_HOME/syxbox/autotag.rules (~/.config/...) or the\n"
         "                        built-in ones; --write-rules writes those there to edit; a tag\n"
         "                        set or taken off with tag or untag stays as it is\n"
         "  dupes [--tones]       the same sound under other names: patches alike in every\n"
         "                        parameter (their names and unused bytes aside), with every name\n"
         "                        and place; --tones: each tone (common block and partials, its\n"
         "                        name aside) found in more than one patch\n"
         "  tones ID              every other patch that uses the upper or the lower tone of ID,\n"
         "                        as either of its own\n"
         "  similar ID [--limit N]\n"
         "                        the N (10) patches nearest in sound to ID, nearest first, each\n"
         "                        with its distance: a parameter that differs counts 0.5, and up\n"
         "                        to 0.5 more for how far over its range (a label: 1)\n"
         "  dupes --near D        sounds within D of another, in groups\n"
         "  bank [--base BANK] OUT (ID... | --tag TAG | --fav)\n"
         "                        write a bank (.d50 or .syx, by OUT's extension) of up to 64\n"
         "                        patches by id, in the order given, or by tag; the other patches\n"
         "                        and the rest of the bank come from BANK (a bank file), or else\n"
         "                        from the first bank added\n"
         "  export OUT (ID... | --tag TAG | --fav)\n"
         "                        write patches to OUT.syx (a temporary-area dump each) or to a\n"
         "                        directory OUT of .vce files; never over a file of the library\n"
         "  stats                 how many files, patches, sounds and places it holds\n"
         "  check                 the database's integrity check, and every stored patch verified,\n"
         "                        each value above its parameter's maximum named\n"
         "\n"
         "  --library FILE        the library to use (default: the settings file's library, else\n"
         "                        $XDG_DATA_HOME/syxbox/library.db or ~/.local/share/syxbox/library.db);\n"
         "                        add makes it, the commands that only read it open it read-only\n"
         "\n"
         "Only add makes a library; the other commands on one that does not exist say so.\n"
         "\n"
         "Exit status: 0 done, 1 failed (no library, a damaged, busy or full one, a file or id\n"
         "refused; find: no match), 2 not understood.\n";
}

std::string default_library_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/syxbox/library.db";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.local/share/syxbox/library.db";
}

namespace {

int usage(CommandWorld& w, const std::string& why) {
  std::fprintf(w.err, "syxbox library: %s (syxbox library --help)\n", why.c_str());
  return kExitUsage;
}

int failed(CommandWorld& w, const std::string& why) {
  std::fprintf(w.err, "syxbox library: %s\n", why.c_str());
  return kExitFailed;
}

// A file's path as its bytes, for a terminal: only control characters become '?' (a name
// must not move the cursor or end the line).
std::string path_text(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

std::string place_text(const Place& p) {
  std::string s = path_text(p.path());
  if (p.number != kSinglePatchNumber) s += " #" + std::to_string(p.number + 1);
  return s;
}

// "  [fav pad]" after a patch's first place: what it is marked and tagged with.
std::string marks_text(const Entry& e) {
  std::string marks;
  if (e.fav) marks += " fav";
  if (e.hidden) marks += " hidden";
  for (const std::string& t : e.tags) marks += " " + t;
  return marks.empty() ? marks : "  [" + marks.substr(1) + "]";
}

// `after`: said at the end of its first line.
void print_entry(CommandWorld& w, const Entry& e, const char* indent, const std::string& after = "") {
  for (size_t i = 0; i < e.places.size(); ++i) {
    if (i == 0)
      std::fprintf(w.out, "%s%6lld  %-18s  %s%s%s\n", indent, static_cast<long long>(e.id), printable(e.name).c_str(),
                   place_text(e.places[i]).c_str(), marks_text(e).c_str(), after.c_str());
    else std::fprintf(w.out, "%s%6s  %-18s  %s\n", indent, "", "", place_text(e.places[i]).c_str());
  }
}

std::string hex_of(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : s) out += {kHex[static_cast<unsigned char>(ch) >> 4], kHex[ch & 15]};
  return out;
}

std::string iso_time(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void print_json(CommandWorld& w, const std::vector<Entry>& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    out += (i ? ",\n " : "") + std::string("{\"id\":") + std::to_string(e.id) + ",\"name\":" + json_string(e.name) +
           ",\"tags\":[";
    for (size_t t = 0; t < e.tags.size(); ++t) out += (t ? "," : "") + json_string(e.tags[t]);
    out += std::string("],\"fav\":") + (e.fav ? "true" : "false") + ",\"hidden\":" + (e.hidden ? "true" : "false") +
           ",\"places\":[";
    for (size_t j = 0; j < e.places.size(); ++j) {
      const Place& p = e.places[j];
      bool exact = true;
      out += (j ? "," : "") + std::string("{\"file\":") + json_string(p.path(), &exact);
      // A name that is no UTF-8 cannot be text in JSON: its bytes come beside it.
      if (!exact) out += ",\"path_bytes\":\"" + hex_of(p.path()) + "\"";
      out += std::string(",\"patch\":") +
             (p.number == kSinglePatchNumber ? std::string("null") : std::to_string(p.number + 1)) + ",\"added\":\"" +
             iso_time(p.added_at) + "\"}";
    }
    out += "]}";
  }
  std::fprintf(w.out, "%s]\n", out.c_str());
}

int run_add(CommandWorld& w, Library& lib, const std::vector<std::string>& paths) {
  if (paths.empty()) return usage(w, "add needs a file or directory");
  ProgressBar bar(w.err, w.progress);
  const ImportSummary s = import_paths(lib, paths, [&](size_t done, size_t total) {
    bar.show("adding files", static_cast<int>(done), static_cast<int>(total));
  });
  bar.end();
  std::fprintf(w.out, "added %s: %s, %s; %s unchanged\n", counted(s.files_added, "file", "files").c_str(),
               counted(s.new_patches, "new patch", "new patches").c_str(),
               counted(s.new_places, "place", "places").c_str(), counted(s.files_unchanged, "file", "files").c_str());
  if (s.ignored)
    std::fprintf(w.out, "%s ignored (not .d50, .vce or .syx)\n",
                 counted(s.ignored, "other file", "other files").c_str());
  if (s.no_d50_data)
    std::fprintf(w.out, "%s no D-50 data\n", counted(s.no_d50_data, "file holds", "files hold").c_str());
  if (s.past_range)
    std::fprintf(w.out, "%s values past their range (library check names them)\n",
                 counted(s.past_range, "patch holds", "patches hold").c_str());
  if (!s.skipped.empty()) {
    std::fprintf(w.out, "%s skipped:\n", counted(static_cast<long long>(s.skipped.size()), "path", "paths").c_str());
    for (const auto& [path, why] : s.skipped)
      std::fprintf(w.out, "  %s: %s\n", path_text(path).c_str(), printable(why).c_str());
  }
  if (!s.refused.empty()) {
    std::fprintf(w.out, "%s not added:\n", counted(static_cast<long long>(s.refused.size()), "file", "files").c_str());
    for (const auto& [path, why] : s.refused)
      std::fprintf(w.out, "  %s: %s\n", path_text(path).c_str(), printable(why).c_str());
  }
  return s.refused.empty() ? 0 : 1;
}

// A count of at least `least` from the option's value, or false.
bool count_of(const std::string& text, long long least, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && out >= least && out <= 1000000;
}

// A find shows this many patches unless told.
constexpr long long kFirstPage = 100;

// The filter options of find, export and bank at args[i]: true when it was one, with
// `why` set when it was one given wrong.
bool filter_option(const std::vector<std::string>& args, size_t& i, Filter& filter, std::string& why) {
  std::string value;
  if (option_value(args, i, "--tag", value)) {
    const auto tag = tag_name(value);
    if (!tag) why = value.empty() ? "--tag needs a tag" : printable(value) + " is not a tag (letters, digits and '-')";
    else filter.tags.push_back(*tag);
    return true;
  }
  if (args[i] == "--fav") return filter.fav = true;
  if (args[i] == "--hidden") return filter.hidden = true;
  return false;
}

// What a find looked for, in words: "name holds pad, tagged pad, a favourite".
std::string sought_text(const std::string& text, const Filter& f) {
  std::string s;
  if (!text.empty()) s += ", whose name holds " + printable(text);
  for (const std::string& t : f.tags) s += ", tagged " + t;
  if (f.fav) s += ", a favourite";
  if (!f.where.empty()) s += ", with those values";
  return s.substr(2);
}

int run_find(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  bool json = false;
  Filter filter;
  long long limit = kFirstPage;
  std::vector<std::string> text;
  std::string where;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string why, value;
    if (args[i] == "--json") json = true;
    else if (option_value(args, i, "--where", value)) {
      if (value.empty()) return usage(w, "--where needs NAME=VALUE terms");
      where += " " + value;
    } else if (option_value(args, i, "--limit", value)) {
      if (!count_of(value, 1, limit)) return usage(w, "--limit needs a number of patches (1 or more)");
    } else if (filter_option(args, i, filter, why)) {
      if (!why.empty()) return usage(w, why);
    } else text.push_back(args[i]);
  }
  std::string why;
  if (!parse_conditions(where, filter.where, why)) return usage(w, "--where: " + printable(why));
  const bool filtered = !filter.tags.empty() || filter.fav || !filter.where.empty();
  if (text.size() > 1 || (text.empty() && !filtered))
    return usage(w, "find needs one TEXT, or a --tag, --fav or --where");
  const std::string name = text.empty() ? "" : text[0];
  const Page page = lib.find_page(name, filter, static_cast<size_t>(limit));
  if (json) print_json(w, page.entries);
  else
    for (const Entry& e : page.entries) print_entry(w, e, "");
  const int64_t more = page.total - static_cast<int64_t>(page.entries.size());
  if (more > 0)
    std::fprintf(json ? w.err : w.out, "%s more (--limit %lld shows them all)\n", std::to_string(more).c_str(),
                 static_cast<long long>(page.total));
  // As grep: no match is status 1, said on standard error.
  if (page.total == 0)
    return failed(w, filtered ? "no patch " + sought_text(name, filter) : "no patch name holds " + printable(name));
  return 0;
}

// Patch ids as given; false (and a usage error said) when one is none.
bool parse_ids(CommandWorld& w, std::span<const std::string> args, std::vector<int64_t>& ids, int& status) {
  for (const std::string& a : args) {
    char* end = nullptr;
    const long long id = std::strtoll(a.c_str(), &end, 10);
    if (a.empty() || *end != '\0' || id <= 0) return status = usage(w, printable(a) + " is not a patch id"), false;
    ids.push_back(id);
  }
  return true;
}

int no_such_patches(CommandWorld& w, const std::vector<int64_t>& missing) {
  std::string list;
  for (const int64_t id : missing) list += (list.empty() ? "" : ", ") + std::to_string(id);
  return failed(w, (missing.size() == 1 ? "no patch with id " : "no patches with ids ") + list + ": nothing changed");
}

// tag ID... TAG, untag ID... TAG
int run_tag(CommandWorld& w, Library& lib, const std::string& command, const std::vector<std::string>& args) {
  if (args.size() < 2) return usage(w, command + " needs at least one ID and a TAG");
  const auto tag = tag_name(args.back());
  if (!tag) return usage(w, printable(args.back()) + " is not a tag (letters, digits and '-')");
  std::vector<int64_t> ids;
  int status = 0;
  if (!parse_ids(w, std::span(args).first(args.size() - 1), ids, status)) return status;
  const bool on = command == "tag";
  if (const auto missing = lib.set_tag(ids, *tag, on); !missing.empty()) return no_such_patches(w, missing);
  std::fprintf(w.out, "%s %s %s\n", on ? "tagged" : "untagged",
               counted(static_cast<long long>(ids.size()), "patch", "patches").c_str(), tag->c_str());
  return 0;
}

// fav, unfav, hide, unhide ID...
int run_mark(CommandWorld& w, Library& lib, const std::string& command, const std::vector<std::string>& args) {
  if (args.empty()) return usage(w, command + " needs at least one ID");
  std::vector<int64_t> ids;
  int status = 0;
  if (!parse_ids(w, args, ids, status)) return status;
  const bool on = !command.starts_with("un");
  const Mark mark = command.ends_with("fav") ? Mark::Fav : Mark::Hidden;
  if (const auto missing = lib.set_mark(ids, mark, on); !missing.empty()) return no_such_patches(w, missing);
  const char* what = mark == Mark::Fav ? (on ? "a favourite" : "no favourite") : (on ? "hidden" : "shown");
  std::fprintf(w.out, "%s %s\n", counted(static_cast<long long>(ids.size()), "patch is now", "patches are now").c_str(),
               what);
  return 0;
}

int run_tags(CommandWorld& w, Library& lib) {
  auto counts = lib.tag_counts();
  for (const std::string& t : starting_tags())
    if (std::none_of(counts.begin(), counts.end(), [&](const auto& c) { return c.first == t; }))
      counts.emplace_back(t, 0);
  std::sort(counts.begin(), counts.end());
  for (const auto& [tag, n] : counts) std::fprintf(w.out, "%-24s %lld\n", tag.c_str(), static_cast<long long>(n));
  return 0;
}

std::string default_config_dir() {
  const std::string dir = config_dir();
  return dir.empty() ? "./.config/syxbox" : dir;
}

// autotag --write-rules [--rules FILE]: the built-in rules written out to edit, never over
// a file that is there.
int write_rules(CommandWorld& w, const std::string& path) {
  std::error_code ec;
  if (fs::exists(path, ec) || fs::is_symlink(path, ec))
    return failed(w, path_text(path) + " is there already: its rules are kept (remove it to write the built-in ones)");
  fs::create_directories(fs::path(path).parent_path(), ec);
  const std::string_view text = default_rules_text();
  std::string why;
  if (!write_file_atomically(*w.files, path, formats::Bytes(text.begin(), text.end()), why))
    return failed(w, path_text(path) + ": " + why);
  std::fprintf(w.out, "wrote the built-in autotag rules to %s\n", path_text(path).c_str());
  return 0;
}

// Far past any rules a user writes; a longer file is not read.
constexpr long long kLongestRules = 1 << 20;

int run_autotag(CommandWorld& w, Library& lib, const std::string& rules_path, bool given) {
  std::string text(default_rules_text()), from = "the built-in rules";
  std::error_code ec;
  if (given || fs::exists(rules_path, ec)) {
    formats::Bytes bytes;
    std::string why;
    long long size = 0;
    if (!read_whole_file(rules_path, bytes, size, why, kLongestRules) || size > kLongestRules)
      return failed(w, path_text(rules_path) + ": " + (why.empty() ? "too long for a rules file" : why));
    text.assign(bytes.begin(), bytes.end());
    from = path_text(rules_path);
  }
  std::vector<TagRule> rules;
  std::string why;
  if (!parse_rules(text, rules, why)) return failed(w, from + ": " + printable(why) + ": no tag changed");
  const auto counts = lib.autotag(rules);
  std::fprintf(w.out, "autotag by %s:\n", from.c_str());
  for (const auto& [tag, n] : counts)
    std::fprintf(w.out, "  %-24s %s\n", tag.c_str(), counted(n, "patch", "patches").c_str());
  if (counts.empty()) std::fprintf(w.out, "  no name matches a rule\n");
  return 0;
}

std::string removed_text(const Library::Removed& r) {
  return counted(r.files, "file", "files") + ": " + counted(r.places, "place", "places") + ", " +
         counted(r.patches, "patch", "patches") + " found nowhere else";
}

int run_remove(CommandWorld& w, Library& lib, const std::vector<std::string>& paths) {
  if (paths.empty()) return usage(w, "remove needs a file or directory");
  Library::Removed all;
  std::vector<std::string> unknown;
  for (const std::string& p : paths) {
    const Library::Removed r = lib.remove(library_path(p), true);
    if (r.files == 0) unknown.push_back(p);
    all.files += r.files, all.places += r.places, all.patches += r.patches;
  }
  std::fprintf(w.out, "removed %s\n", removed_text(all).c_str());
  for (const std::string& p : unknown) std::fprintf(w.out, "  %s: not in the library\n", path_text(p).c_str());
  return unknown.empty() ? 0 : 1;
}

int run_prune(CommandWorld& w, Library& lib, const std::vector<std::string>& paths) {
  const PruneSummary s = prune(lib, paths);
  std::fprintf(w.out, "removed %s (%s gone, %s changed)\n", removed_text(s.removed).c_str(),
               std::to_string(s.gone).c_str(), std::to_string(s.changed).c_str());
  if (!s.unchecked.empty()) {
    std::fprintf(w.out, "%s not checked:\n",
                 counted(static_cast<long long>(s.unchecked.size()), "file", "files").c_str());
    for (const auto& [path, why] : s.unchecked)
      std::fprintf(w.out, "  %s: %s\n", path_text(path).c_str(), printable(why).c_str());
  }
  return s.unchecked.empty() ? 0 : 1;
}

std::string as_tone(Tone tone) { return std::string("  (its ") + tone_word(tone) + " tone)"; }

std::string distance_text(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", d);
  return buf;
}

int run_near(CommandWorld& w, Library& lib, const std::string& text) {
  char* end = nullptr;
  const double most = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(most >= 0))
    return usage(w, "--near needs a distance (0 or more), not " + printable(text));
  const auto groups = lib.near_groups(most);
  for (size_t g = 0; g < groups.size(); ++g) {
    std::fprintf(w.out, "%s%s within %s of another:\n", g ? "\n" : "",
                 counted(static_cast<long long>(groups[g].size()), "patch", "patches").c_str(),
                 distance_text(most).c_str());
    for (const Near& n : groups[g])
      print_entry(w, n.entry, "  ", "  (" + distance_text(n.distance) + " from the first)");
  }
  if (groups.empty()) std::fprintf(w.out, "no two sounds are within %s of each other\n", distance_text(most).c_str());
  return 0;
}

int run_similar(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  long long limit = 10;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (option_value(args, i, "--limit", value)) {
      if (!count_of(value, 1, limit)) return usage(w, "--limit needs a number of patches (1 or more)");
    } else rest.push_back(args[i]);
  }
  if (rest.size() != 1) return usage(w, "similar needs one ID");
  std::vector<int64_t> ids;
  int status = 0;
  if (!parse_ids(w, rest, ids, status)) return status;
  const auto near = lib.similar(ids[0], static_cast<size_t>(limit));
  if (!near) return failed(w, "no patch with id " + rest[0]);
  for (const Near& n : *near) print_entry(w, n.entry, "", "  (" + distance_text(n.distance) + ")");
  if (near->empty()) return failed(w, "no other patch in the library");
  return 0;
}

int run_dupes(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  std::string near;
  size_t i = 0;
  if (!args.empty() && option_value(args, i, "--near", near) && i + 1 == args.size()) return run_near(w, lib, near);
  if (args.size() > 1 || (args.size() == 1 && args[0] != "--tones"))
    return usage(w, "dupes takes --tones or --near D alone");
  if (!args.empty()) {
    const auto groups = lib.tone_dupes();
    for (size_t g = 0; g < groups.size(); ++g) {
      std::fprintf(w.out, "%sone tone \"%s\" in %s:\n", g ? "\n" : "", printable(groups[g].name).c_str(),
                   counted(static_cast<long long>(groups[g].uses.size()), "place", "places").c_str());
      for (const ToneUse& u : groups[g].uses) print_entry(w, u.entry, "  ", as_tone(u.tone));
    }
    if (groups.empty()) std::fprintf(w.out, "no tone is in more than one patch\n");
    return 0;
  }
  const auto groups = lib.dupes();
  for (size_t g = 0; g < groups.size(); ++g) {
    std::fprintf(w.out, "%sone sound under %zu names:\n", g ? "\n" : "", groups[g].size());
    for (const Entry& e : groups[g]) print_entry(w, e, "  ");
  }
  if (groups.empty()) std::fprintf(w.out, "no sound is stored under more than one name\n");
  return 0;
}

int run_tones(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  if (args.size() != 1) return usage(w, "tones needs one ID");
  std::vector<int64_t> ids;
  int status = 0;
  if (!parse_ids(w, args, ids, status)) return status;
  const auto groups = lib.tones(ids[0]);
  if (!groups) return failed(w, "no patch with id " + args[0]);
  bool any = false;
  for (const Tone tone : kTones) {
    const ToneGroup& g = (*groups)[tone == Tone::Upper ? 0 : 1];
    std::fprintf(w.out, "%s tone \"%s\": %s\n", tone_word(tone), printable(g.name).c_str(),
                 g.uses.empty()
                     ? "in no other patch"
                     : ("in " + counted(static_cast<long long>(g.uses.size()), "other place", "other places")).c_str());
    for (const ToneUse& u : g.uses) print_entry(w, u.entry, "  ", as_tone(u.tone));
    any = any || !g.uses.empty();
  }
  // As find: nothing found is status 1.
  return any ? 0 : kExitFailed;
}

// A bank file given with --base: from the library when it was added, else read now.
bool base_area(Library& lib, const std::string& base, BankArea& area, std::string& why) {
  if (base.empty()) {
    const auto first = lib.bank("");
    if (!first) return why = "no bank to start from: add a bank first, or give --base BANK", false;
    area = *first;
    return true;
  }
  std::error_code ec;
  const std::string path = fs::absolute(base, ec).lexically_normal().string();
  if (const auto stored = lib.bank(path)) return area = *stored, true;
  std::vector<uint8_t> bytes;
  long long size = 0;
  if (!read_bank_or_patch_file(base, bytes, size, why)) return why = base + ": " + why, false;
  FileContents contents;
  if (!read_file_contents(bytes, base, contents, why, nullptr, size)) return why = base + ": " + why, false;
  if (!contents.bank_tail) return why = base + ": not a bank", false;
  for (const auto& p : contents.patches)
    if (p.number < kPatchCount) put_patch(area, p.number, p.bytes);
  put_tail(area, *contents.bank_tail);
  return true;
}

// The patches a command is given: those of --tag and --fav (hidden or not, in id order),
// or those of the ids, in the order given. False with the status when there are none.
bool chosen_patches(CommandWorld& w, Library& lib, Filter filter, std::span<const std::string> id_args,
                    std::vector<Patch>& patches, int& status) {
  const bool by_filter = !filter.tags.empty() || filter.fav;
  if (by_filter == !id_args.empty()) return status = usage(w, "give patch ids, or --tag TAG or --fav"), false;
  std::vector<int64_t> ids;
  if (by_filter) {
    filter.hidden = true;
    for (const Entry& e : lib.find("", filter)) ids.push_back(e.id);
    if (ids.empty()) return status = failed(w, "no patch " + sought_text("", filter)), false;
  } else if (!parse_ids(w, id_args, ids, status)) return false;
  for (const int64_t id : ids) {
    const auto p = lib.patch(id);
    if (!p) return status = failed(w, "no patch with id " + std::to_string(id)), false;
    patches.push_back(*p);
  }
  return true;
}

// The options of a command that takes patches, and the rest of its arguments.
bool patch_options(CommandWorld& w, const std::vector<std::string>& args, Filter& filter, std::string* base,
                   std::vector<std::string>& rest, int& status) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string why, value;
    if (filter_option(args, i, filter, why)) {
      if (!why.empty()) return status = usage(w, why), false;
      if (filter.hidden) return status = usage(w, "--hidden is for find"), false;
    } else if (base && option_value(args, i, "--base", value)) {
      if (value.empty()) return status = usage(w, "--base needs a bank file"), false;
      *base = value;
    } else rest.push_back(args[i]);
  }
  return true;
}

int run_bank(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  std::string base;
  Filter filter;
  std::vector<std::string> rest;
  int status = 0;
  if (!patch_options(w, args, filter, &base, rest, status)) return status;
  if (rest.empty()) return usage(w, "bank needs OUT, and ids or --tag TAG or --fav");
  const std::string out = rest[0];
  const formats::Format format = formats::format_of(fs::path(out).filename().string());
  if (!formats::holds_bank(format))
    return usage(w, out + ": a bank is written as " + formats::extensions_text(formats::Holding::Bank));
  if (rest.size() - 1 > static_cast<size_t>(kPatchCount)) return usage(w, "a bank holds at most 64 patches");
  if (!base.empty() && same_file(out, base))
    return usage(
        w, printable(out) + " is the file " + printable(base) + " itself: writing it would replace the base bank");
  std::vector<Patch> patches;
  if (!chosen_patches(w, lib, filter, std::span(rest).subspan(1), patches, status)) return status;
  if (patches.size() > static_cast<size_t>(kPatchCount))
    return failed(w, counted(static_cast<long long>(patches.size()), "patch is", "patches are") + " " +
                         sought_text("", filter) + ": a bank holds at most 64");
  BankArea area{};
  std::string why;
  if (!base_area(lib, base, area, why)) return failed(w, printable(why));
  for (size_t n = 0; n < patches.size(); ++n) put_patch(area, static_cast<int>(n), patches[n]);
  formats::BankImage image;
  const Image built = image_of_area(area);
  std::copy(built.begin(), built.end(), image.bytes.begin());
  RecordFault fault = RecordFault::None;
  if (const int slot = syxbox::check_bank_image(image.bytes.data(), &fault); slot >= 0)
    return failed(w,
                  "the bank would not load: packet " + std::to_string(slot) + ": " + syxbox::record_fault_text(fault));
  const formats::Bytes bytes = formats::write_bank(format, image);
  if (!write_file_atomically(*w.files, out, bytes, why)) return failed(w, path_text(out) + ": " + why);
  std::fprintf(w.out, "wrote %s: %s from the library\n", path_text(out).c_str(),
               counted(static_cast<long long>(patches.size()), "patch", "patches").c_str());
  return 0;
}

// A patch's file in an export directory: its place in the export and its name (no name
// code decodes to '/').
std::string export_file_name(size_t n, size_t count, const Patch& patch) {
  const std::string name = printable(decoded_name(name_codes_of(patch)));
  std::string number = std::to_string(n + 1);
  number.insert(0, std::max<size_t>(3, std::to_string(count).size()) - number.size(), '0');
  return number + (name.empty() ? "" : " " + name) + ".vce";
}

// export OUT (--tag TAG | --fav | ID...): one .syx of a temporary-area dump a patch, or a
// directory of .vce files. A file of the library is never written over.
int run_export(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  Filter filter;
  std::vector<std::string> rest;
  int status = 0;
  if (!patch_options(w, args, filter, nullptr, rest, status)) return status;
  if (rest.empty()) return usage(w, "export needs OUT, and ids or --tag TAG or --fav");
  const std::string out = rest[0];
  const formats::Format format = formats::format_of(fs::path(out).filename().string());
  if (format != formats::Format::Syx && format != formats::Format::Unknown)
    return usage(w, path_text(out) + ": export writes one .syx, or a directory of .vce files");
  std::error_code ec;
  if (format == formats::Format::Unknown && fs::exists(out, ec) && !fs::is_directory(out, ec))
    return usage(w, path_text(out) + ": not a directory (export writes one .syx, or a directory of .vce files)");
  std::vector<Patch> patches;
  if (!chosen_patches(w, lib, filter, std::span(rest).subspan(1), patches, status)) return status;

  std::vector<std::pair<std::string, formats::Bytes>> files;
  if (format == formats::Format::Syx) {
    formats::Bytes bytes;
    for (const Patch& p : patches) {
      const formats::Bytes one = formats::write_syx(formats::records_of(p));
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    files.emplace_back(out, std::move(bytes));
  } else {
    for (size_t n = 0; n < patches.size(); ++n)
      files.emplace_back((fs::path(out) / export_file_name(n, patches.size(), patches[n])).string(),
                         formats::write_vce(formats::records_of(patches[n])));
  }
  // A .syx of several banks or patches is in the library as "PATH#1", "PATH#2", ...
  const std::vector<FileIdentity> inputs = lib.files();
  auto is_input = [&](const std::string& path) {
    const std::string p = library_path(path);
    return std::any_of(inputs.begin(), inputs.end(), [&](const FileIdentity& f) {
      return f.path == p ||
             (f.path.starts_with(p + "#") && f.path.find_first_not_of("0123456789", p.size() + 1) == std::string::npos);
    });
  };
  for (const auto& [path, bytes] : files)
    if (is_input(path))
      return failed(w, path_text(path) + " is a file of the library: export writes elsewhere; nothing written");
  if (format == formats::Format::Unknown && !fs::create_directories(out, ec) && ec)
    return failed(w, path_text(out) + ": " + ec.message());
  std::string why;
  for (const auto& [path, bytes] : files)
    if (!write_file_atomically(*w.files, path, bytes, why)) return failed(w, path_text(path) + ": " + why);
  std::fprintf(w.out, "wrote %s: %s from the library\n", path_text(out).c_str(),
               counted(static_cast<long long>(patches.size()), "patch", "patches").c_str());
  return 0;
}

int run_stats(CommandWorld& w, Library& lib, const std::string& path) {
  const Stats s = lib.stats();
  std::fprintf(w.out, "library   %s\n", path_text(path).c_str());
  std::fprintf(w.out, "files     %s, %s\n", counted(s.banks, "bank", "banks").c_str(),
               counted(s.patch_files, "patch file", "patch files").c_str());
  std::fprintf(w.out, "patches   %lld, %s, %s under more than one name\n", static_cast<long long>(s.patches),
               counted(s.sounds, "sound", "sounds").c_str(), counted(s.dupe_groups, "sound", "sounds").c_str());
  std::fprintf(w.out, "places    %lld\n", static_cast<long long>(s.places));
  std::fprintf(w.out, "size      %.1f MB\n", static_cast<double>(s.bytes) / 1e6);
  return 0;
}

int run_check(CommandWorld& w, Library& lib) {
  const CheckReport r = lib.check();
  for (const std::string& p : r.problems) std::fprintf(w.out, "%s\n", printable(p).c_str());
  for (const std::string& u : r.unchecked) std::fprintf(w.out, "not checked: %s\n", printable(u).c_str());
  if (!r.problems.empty())
    return failed(w, counted(static_cast<long long>(r.problems.size()), "problem", "problems") + " found");
  std::fprintf(w.out, "library is whole: %s verified\n", counted(r.patches_verified, "patch", "patches").c_str());
  return 0;
}

}  // namespace

int library_command(const std::vector<std::string>& argv, CommandWorld& w) {
  Settings settings = w.settings;
  std::string command;
  std::vector<std::string> args;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(library_help().c_str(), w.out);
      return kExitDone;
    }
    std::string error;
    if (read_setting_option(argv, i, {SettingKey::Library}, settings, error)) {
      if (!error.empty()) return usage(w, error);
    } else if (command.empty()) command = a;
    else args.push_back(a);
  }
  std::string path = settings.library.value;
  if (command.empty()) return usage(w, "which command?");
  static const std::vector<std::string> kReaders = {"find",   "dupes", "tones", "similar", "bank",
                                                    "export", "stats", "check", "tags"};
  static const std::vector<std::string> kWriters = {"remove", "prune", "tag",    "untag",  "fav",
                                                    "unfav",  "hide",  "unhide", "autotag"};
  const bool reads = std::find(kReaders.begin(), kReaders.end(), command) != kReaders.end();
  const bool writes = std::find(kWriters.begin(), kWriters.end(), command) != kWriters.end();
  if (command != "add" && !reads && !writes) return usage(w, "unknown command " + printable(command));
  if ((command == "stats" || command == "check" || command == "tags") && !args.empty())
    return usage(w, command + " takes no arguments");
  std::string rules = default_config_dir() + "/autotag.rules";
  bool rules_given = false, write_out = false;
  if (command == "autotag") {
    for (size_t i = 0; i < args.size(); ++i) {
      std::string value;
      if (args[i] == "--write-rules") write_out = true;
      else if (option_value(args, i, "--rules", value)) {
        if (value.empty()) return usage(w, "--rules needs a file");
        rules = value, rules_given = true;
      } else return usage(w, "autotag takes --rules FILE and --write-rules");
    }
    if (write_out) return write_rules(w, rules);
  }
  if (path.empty()) path = default_library_path();
  try {
    Library lib(path, command == "add" ? Access::Create : writes ? Access::Write : Access::Read);
    if (command == "add") return run_add(w, lib, args);
    if (command == "remove") return run_remove(w, lib, args);
    if (command == "prune") return run_prune(w, lib, args);
    if (command == "find") return run_find(w, lib, args);
    if (command == "dupes") return run_dupes(w, lib, args);
    if (command == "tones") return run_tones(w, lib, args);
    if (command == "similar") return run_similar(w, lib, args);
    if (command == "bank") return run_bank(w, lib, args);
    if (command == "export") return run_export(w, lib, args);
    if (command == "stats") return run_stats(w, lib, path);
    if (command == "tags") return run_tags(w, lib);
    if (command == "tag" || command == "untag") return run_tag(w, lib, command, args);
    if (command == "autotag") return run_autotag(w, lib, rules, rules_given);
    if (writes) return run_mark(w, lib, command, args);
    return run_check(w, lib);
  } catch (const std::exception& e) {
    return failed(w, path_text(library_failure(path, e)));
  }
}

}  // namespace cli
