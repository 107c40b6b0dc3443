#include "app/library_command.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/counted.h"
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
    "                        a file added before and unchanged adds nothing\n"
    "  find [--json] TEXT    patches whose name holds TEXT, case ignored, '*' and '?' as in\n"
    "                        file names; each with its id, name and where it was found\n"
    "  dupes                 the same sound under other names: patches that differ only in\n"
    "                        their names, with every name and place\n"
    "  bank [--base BANK] OUT ID...\n"
    "                        write a bank (.d50 or .syx, by OUT's extension) of up to 64\n"
    "                        patches by id, in the order given; the other patches and the\n"
    "                        rest of the bank come from BANK (a bank file), or else from the\n"
    "                        first bank added\n"
    "  stats                 how many files, patches, sounds and places it holds\n"
    "  check                 the database's integrity check, and every stored patch verified\n"
    "\n"
    "  --library FILE        the library to use (default: the settings file's library, else\n"
    "                        $XDG_DATA_HOME/syxbox/library.db or ~/.local/share/syxbox/library.db)\n"
    "\n"
    "Exit status: 0 done, 1 failed (a damaged or busy library, a file or id refused),\n"
    "2 not understood.\n";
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


std::string place_text(const Place& p) {
  std::string s = printable(p.path());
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

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') out += '\\', out += ch;
    else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else out += ch;
  }
  return out + "\"";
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
      out += (j ? "," : "") + std::string("{\"file\":") + json_string(p.path()) + ",\"patch\":" +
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
  if (!s.refused.empty()) {
    std::fprintf(w.out, "%s not added:\n", counted(static_cast<long long>(s.refused.size()), "file", "files").c_str());
    for (const auto& [path, why] : s.refused) std::fprintf(w.out, "  %s: %s\n", printable(path).c_str(), printable(why).c_str());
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
  return 0;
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
  if (!read_whole_file(base, bytes, why)) return why = base + ": " + why, false;
  FileContents contents;
  if (!read_file_contents(bytes, base, contents, why)) return why = base + ": " + why, false;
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
  if (!write_file_atomically(out, bytes, why)) return failed(w, printable(out) + ": " + why);
  std::fprintf(w.out, "wrote %s: %s from the library\n", printable(out).c_str(),
               counted(static_cast<long long>(patches.size()), "patch", "patches").c_str());
  return 0;
}

int run_stats(CommandWorld& w, Library& lib, const std::string& path) {
  const Stats s = lib.stats();
  std::fprintf(w.out, "library   %s\n", printable(path).c_str());
  std::fprintf(w.out, "files     %lld banks, %lld patch files\n", static_cast<long long>(s.banks), static_cast<long long>(s.patch_files));
  std::fprintf(w.out, "patches   %lld, %lld sounds, %lld sounds under more than one name\n", static_cast<long long>(s.patches),
              static_cast<long long>(s.sounds), static_cast<long long>(s.dupe_groups));
  std::fprintf(w.out, "places    %lld\n", static_cast<long long>(s.places));
  std::fprintf(w.out, "size      %.1f MB\n", static_cast<double>(s.bytes) / 1e6);
  return 0;
}

int run_check(CommandWorld& w, Library& lib) {
  const CheckReport r = lib.check();
  for (const std::string& p : r.problems) std::fprintf(w.out, "%s\n", printable(p).c_str());
  if (!r.problems.empty()) return failed(w, counted(static_cast<long long>(r.problems.size()), "problem", "problems") + " found");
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
  if (command != "add" && command != "find" && command != "dupes" && command != "bank" && command != "stats" &&
      command != "check")
    return usage(w, "unknown command " + printable(command));
  if ((command == "dupes" || command == "stats" || command == "check") && !args.empty())
    return usage(w, command + " takes no arguments");
  if (path.empty()) path = default_library_path();
  try {
    Library lib(path);
    if (command == "add") return run_add(w, lib, args);
    if (command == "find") return run_find(w, lib, args);
    if (command == "dupes") return run_dupes(w, lib);
    if (command == "bank") return run_bank(w, lib, args);
    if (command == "stats") return run_stats(w, lib, path);
    return run_check(w, lib);
  } catch (const std::exception& e) {
    return failed(w, printable(library_failure(path, e)));
  }
}

}  // namespace app
