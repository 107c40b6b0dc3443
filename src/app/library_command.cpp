#include "app/library_command.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "app/file_store.h"
#include "app/library/library.h"
#include "app/library_import.h"
#include "app/progress_bar.h"
#include "app/library/sqlite_db.h"
#include "bank/record_check.h"
#include "formats/formats.h"

namespace app {

using namespace syxbox::library;
namespace fs = std::filesystem;
namespace formats = syxbox::formats;
using syxbox::kPatchCount;
using syxbox::RecordFault;

std::string library_help() {
  return
    "usage: syxbox library [--library FILE] COMMAND ...\n"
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
    "  dupes                 the same sound under other names: patches that differ only in\n"
    "                        their names, with every name and place\n"
    "  bank [--base BANK] OUT ID...\n"
    "                        write a bank (.d50 or .syx, by OUT's extension) of up to 64\n"
    "                        patches by id, in the order given; the other patches and the\n"
    "                        rest of the bank come from BANK (a bank file), or else from the\n"
    "                        first bank added\n"
    "  stats                 how many files, patches, sounds and places it holds\n"
    "  check                 the database's integrity check, and every stored patch verified,\n"
    "                        each value above its parameter's maximum named\n"
    "\n"
    "  --library FILE        the library to use (default $XDG_DATA_HOME/syxbox/library.db,\n"
    "                        or ~/.local/share/syxbox/library.db); add makes it, the\n"
    "                        commands that only read it open it read-only\n"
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

void print_entry(CommandWorld& w, const Entry& e, const char* indent) {
  for (size_t i = 0; i < e.places.size(); ++i) {
    if (i == 0) std::fprintf(w.out, "%s%6lld  %-18s  %s\n", indent, static_cast<long long>(e.id), printable(e.name).c_str(),
                            place_text(e.places[i]).c_str());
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
           ",\"places\":[";
    for (size_t j = 0; j < e.places.size(); ++j) {
      const Place& p = e.places[j];
      bool exact = true;
      out += (j ? "," : "") + std::string("{\"file\":") + json_string(p.path(), &exact);
      // A name that is no UTF-8 cannot be text in JSON: its bytes come beside it.
      if (!exact) out += ",\"path_bytes\":\"" + hex_of(p.path()) + "\"";
      out += std::string(",\"patch\":") +
             (p.number == kSinglePatchNumber ? std::string("null") : std::to_string(p.number + 1)) +
             ",\"added\":\"" + iso_time(p.added_at) + "\"}";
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
               counted(s.new_patches, "new patch", "new patches").c_str(), counted(s.new_places, "place", "places").c_str(),
               counted(s.files_unchanged, "file", "files").c_str());
  if (s.ignored)
    std::fprintf(w.out, "%s ignored (not .d50, .vce or .syx)\n", counted(s.ignored, "other file", "other files").c_str());
  if (s.no_d50_data) std::fprintf(w.out, "%s no D-50 data\n", counted(s.no_d50_data, "file holds", "files hold").c_str());
  if (s.past_range)
    std::fprintf(w.out, "%s values past their range (library check names them)\n",
                 counted(s.past_range, "patch holds", "patches hold").c_str());
  if (!s.skipped.empty()) {
    std::fprintf(w.out, "%s skipped:\n", counted(static_cast<long long>(s.skipped.size()), "path", "paths").c_str());
    for (const auto& [path, why] : s.skipped) std::fprintf(w.out, "  %s: %s\n", path_text(path).c_str(), printable(why).c_str());
  }
  if (!s.refused.empty()) {
    std::fprintf(w.out, "%s not added:\n", counted(static_cast<long long>(s.refused.size()), "file", "files").c_str());
    for (const auto& [path, why] : s.refused) std::fprintf(w.out, "  %s: %s\n", path_text(path).c_str(), printable(why).c_str());
  }
  return s.refused.empty() ? 0 : 1;
}

int run_find(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  bool json = false;
  std::vector<std::string> text;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    else text.push_back(a);
  }
  if (text.size() != 1) return usage(w, "find needs one TEXT");
  const std::vector<Entry> found = lib.find(text[0]);
  if (json) print_json(w, found);
  else for (const Entry& e : found) print_entry(w, e, "");
  // As grep: no match is status 1, said on standard error.
  if (found.empty()) return failed(w, "no patch name holds " + printable(text[0]));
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
  std::fprintf(w.out, "removed %s (%s gone, %s changed)\n", removed_text(s.removed).c_str(), std::to_string(s.gone).c_str(),
               std::to_string(s.changed).c_str());
  if (!s.unchecked.empty()) {
    std::fprintf(w.out, "%s not checked:\n", counted(static_cast<long long>(s.unchecked.size()), "file", "files").c_str());
    for (const auto& [path, why] : s.unchecked) std::fprintf(w.out, "  %s: %s\n", path_text(path).c_str(), printable(why).c_str());
  }
  return s.unchecked.empty() ? 0 : 1;
}

int run_dupes(CommandWorld& w, Library& lib) {
  const auto groups = lib.dupes();
  for (size_t g = 0; g < groups.size(); ++g) {
    std::fprintf(w.out, "%sone sound under %zu names:\n", g ? "\n" : "", groups[g].size());
    for (const Entry& e : groups[g]) print_entry(w, e, "  ");
  }
  if (groups.empty()) std::fprintf(w.out, "no sound is stored under more than one name\n");
  return 0;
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

int run_bank(CommandWorld& w, Library& lib, const std::vector<std::string>& args) {
  std::string base;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--base") {
      if (i + 1 >= args.size()) return usage(w, "--base needs a bank file");
      base = args[++i];
    } else rest.push_back(args[i]);
  }
  if (rest.size() < 2) return usage(w, "bank needs OUT and at least one ID");
  const std::string out = rest[0];
  const formats::Format format = formats::format_of(fs::path(out).filename().string());
  if (format != formats::Format::D50 && format != formats::Format::Syx) return usage(w, out + ": a bank is written as .d50 or .syx");
  if (rest.size() - 1 > static_cast<size_t>(kPatchCount)) return usage(w, "a bank holds at most 64 patches");
  if (!base.empty() && same_file(out, base))
    return usage(w, printable(out) + " is the file " + printable(base) + " itself: writing it would replace the base bank");
  std::vector<Patch> patches;
  for (size_t i = 1; i < rest.size(); ++i) {
    char* end = nullptr;
    const long long id = std::strtoll(rest[i].c_str(), &end, 10);
    if (rest[i].empty() || *end != '\0' || id <= 0) return usage(w, printable(rest[i]) + " is not a patch id");
    const auto p = lib.patch(id);
    if (!p) return failed(w, "no patch with id " + rest[i]);
    patches.push_back(*p);
  }
  BankArea area{};
  std::string why;
  if (!base_area(lib, base, area, why)) return failed(w, printable(why));
  for (size_t n = 0; n < patches.size(); ++n) put_patch(area, static_cast<int>(n), patches[n]);
  formats::BankImage image;
  const Image built = image_of_area(area);
  std::copy(built.begin(), built.end(), image.bytes.begin());
  RecordFault fault = RecordFault::None;
  if (const int slot = syxbox::check_bank_image(image.bytes.data(), &fault); slot >= 0)
    return failed(w, "the bank would not load: packet " + std::to_string(slot) + ": " + syxbox::record_fault_text(fault));
  const formats::Bytes bytes = format == formats::Format::D50 ? formats::write_d50(image) : formats::write_syx(image);
  if (!write_file_atomically(*w.files, out, bytes, why)) return failed(w, path_text(out) + ": " + why);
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
  if (!r.problems.empty()) return failed(w, counted(static_cast<long long>(r.problems.size()), "problem", "problems") + " found");
  std::fprintf(w.out, "library is whole: %s verified\n", counted(r.patches_verified, "patch", "patches").c_str());
  return 0;
}

}  // namespace

int library_command(const std::vector<std::string>& argv, CommandWorld& w) {
  std::string path;
  std::string command;
  std::vector<std::string> args;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(library_help().c_str(), w.out);
      return kExitDone;
    }
    if (a == "--library") {
      if (i + 1 >= argv.size()) return usage(w, "--library needs a file");
      path = argv[++i];
    } else if (a.rfind("--library=", 0) == 0) path = a.substr(10);
    else if (command.empty()) command = a;
    else args.push_back(a);
  }
  if (command.empty()) return usage(w, "which command?");
  if (command != "add" && command != "find" && command != "dupes" && command != "bank" && command != "stats" &&
      command != "check" && command != "remove" && command != "prune")
    return usage(w, "unknown command " + printable(command));
  if ((command == "dupes" || command == "stats" || command == "check") && !args.empty())
    return usage(w, command + " takes no arguments");
  if (path.empty()) path = default_library_path();
  try {
    const bool writes = command == "remove" || command == "prune";
    Library lib(path, command == "add" ? Access::Create : writes ? Access::Write : Access::Read);
    if (command == "add") return run_add(w, lib, args);
    if (command == "remove") return run_remove(w, lib, args);
    if (command == "prune") return run_prune(w, lib, args);
    if (command == "find") return run_find(w, lib, args);
    if (command == "dupes") return run_dupes(w, lib);
    if (command == "bank") return run_bank(w, lib, args);
    if (command == "stats") return run_stats(w, lib, path);
    return run_check(w, lib);
  } catch (const std::exception& e) {
    return failed(w, path_text(library_failure(path, e)));
  }
}

}  // namespace app
