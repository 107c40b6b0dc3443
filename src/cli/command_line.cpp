#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>

#include "bank/record_check.h"
#include "cli/commands.h"
#include "cli/file_store.h"
#include "cli/library_command.h"
#include "cli/options.h"
#include "cli/patch_commands.h"
#include "cli/variation_commands.h"
#include "d50/variation.h"
#include "library/patch_content.h"

namespace cli {

namespace fm = syxbox::formats;
using syxbox::library::counted;

namespace {

struct CommandSpec {
  const char* name;
  int files;
  const char* usage;
};

constexpr CommandSpec kCommands[] = {
    {"list", 1, "list FILE"},
    {"info", 1, "info FILE"},
    {"convert", 2, "convert IN OUT"},
    {"extract", 3, "extract BANK N OUT"},
    {"put", 3, "put BANK N PATCH"},
    {"get", 1, "get FILE [--midi PORT] [--device N]"},
    {"send", 1, "send FILE [--midi PORT] [--device N]"},
    {"dump", 1, "dump FILE [--retries N] [--midi PORT] [--device N]"},
    {"load", 1, "load FILE [--verify] [--paced] [--retries N] [--midi PORT] [--device N]"},
    {"program", 1, "program N [--midi PORT] [--device N]"},
    {"probe", 0, "probe [--midi PORT]"},
    {"config", 0, "config [--SETTING VALUE]..."},
};

// Words that lead the command line besides the commands above.
constexpr const char* kOtherWords[] = {"library", "help"};

const CommandSpec* find_command(const std::string& name) {
  for (const CommandSpec& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

std::string trimmed(const std::string& name) { return name.substr(0, name.find_last_not_of(' ') + 1); }

// " 1  " to "64  ": a patch's number as the lists print it before its name.
std::string numbered(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%2d  ", n);
  return text;
}

int list(Job& job) {
  fm::Contents c;
  if (!job.read_contents(job.inv.files[0], c)) return job.status;
  if (!c.has_bank) {
    job.print(trimmed(fm::patch_name(fm::patch_of(c.patch))) + "\n");
    return kExitDone;
  }
  const auto names = fm::patch_names(c.bank);
  for (int i = 0; i < syxbox::kNameCount; ++i) job.print(numbered(i + 1) + trimmed(names[i]) + "\n");
  return kExitDone;
}

int info(Job& job) {
  const std::string& path = job.inv.files[0];
  fm::Bytes bytes;
  long long size = 0;
  std::string why;
  if (!read_bank_or_patch_file(path, bytes, size, why)) return job.fail(kExitFailed, path + ": " + why);
  const fm::Format format = fm::format_of(path);
  const fm::Contents c = fm::read_as(format, bytes, size);
  job.print(path + ": " + fm::format_name(format) + " file, " + counted(static_cast<long long>(size), "byte", "bytes") +
            "\n");
  if (format == fm::Format::Syx) {
    const fm::SyxTally& t = c.syx;
    job.print("messages: " + std::to_string(t.data_messages) + " data, checksums " +
              (t.bad_checksums ? std::to_string(t.bad_checksums) + " bad" : std::string("good")) + "\n");
    job.print("skipped: " + counted(t.foreign_messages, "foreign message", "foreign messages") + ", " +
              counted(t.other_messages, "other D-50 message", "other D-50 messages") + ", " +
              std::to_string(t.cut_messages) + " cut short, " + counted(t.stray_bytes, "stray byte", "stray bytes") +
              ", " + counted(t.realtime_bytes, "real-time byte", "real-time bytes") + ", " +
              counted(t.outside_bytes, "data byte", "data bytes") + " outside the areas\n");
  }
  if (format == fm::Format::Vce && c.error.find("whole") == std::string::npos) {
    for (int part = 0; part < 2; ++part)
      job.print("record " + std::to_string(part) + ": " +
                syxbox::record_fault_text(syxbox::check_patch_record(c.patch.records[part], part)) + "\n");
  }
  if (c.trailing_bytes > 0)
    job.print("after its records: " + std::to_string(c.trailing_bytes) + " bytes more (" +
              std::to_string(fm::kTrailingMargin) + " at most)\n");
  if (c.has_bank) {
    const auto names = fm::patch_names(c.bank);
    job.print("holds: a bank of 64 patches, " + trimmed(names[0]) + " to " + trimmed(names[63]) + "\n");
  }
  if (c.has_patch) job.print("holds: a patch, " + trimmed(fm::patch_name(fm::patch_of(c.patch))) + "\n");
  if (!c.has_bank && !c.has_patch) return job.fail(kExitFailed, path + ": " + c.error);
  return report_values_past_range(job, c);
}

int convert(Job& job) {
  const std::string& out = job.inv.files[1];
  const fm::Format to = fm::format_of(out);
  if (to == fm::Format::Unknown)
    return job.fail(kExitUsage, out + ": give it a " + fm::extensions_text(fm::Holding::Any) + " name");
  if (int bad = job.check_not_input(out, job.inv.files[0])) return bad;
  fm::Contents c;
  if (!job.read_contents(job.inv.files[0], c)) return job.status;
  fm::Bytes bytes;
  // A bank where the format holds one and the file gave one; else a patch.
  if (fm::holds_bank(to) && (c.has_bank || !fm::holds_patch(to))) {
    if (!c.has_bank)
      return job.fail(kExitUsage,
                      job.inv.files[0] + " holds a patch, and a " + fm::format_name(to) + " file holds a bank");
    bytes = fm::write_bank(to, c.bank);
  } else {
    if (!c.has_patch)
      return job.fail(kExitUsage,
                      job.inv.files[0] + " holds a bank, and a " + fm::format_name(to) + " file holds a patch");
    bytes = fm::write_patch(to, c.patch);
  }
  return job.save(out, bytes) ? kExitDone : job.status;
}

bool patch_number(Job& job, const std::string& text, int& n) {
  if (parse_patch_number(text, n)) return true;
  job.fail(kExitUsage, "'" + text + "' is not a patch number: give 1 to 64");
  return false;
}

int extract(Job& job) {
  int n = 0;
  if (!patch_number(job, job.inv.files[1], n)) return job.status;
  const std::string& out = job.inv.files[2];
  if (int bad = job.check_output(out, false)) return bad;
  if (int bad = job.check_not_input(out, job.inv.files[0])) return bad;
  fm::BankImage bank;
  if (!job.read_bank(job.inv.files[0], bank)) return job.status;
  return job.save_patch(out, fm::records_of(fm::patch_of(bank, n - 1))) ? kExitDone : job.status;
}

int put(Job& job) {
  int n = 0;
  if (!patch_number(job, job.inv.files[1], n)) return job.status;
  const std::string& path = job.inv.files[0];
  if (int bad = job.check_output(path, true)) return bad;
  if (int bad = job.check_not_input(path, job.inv.files[2])) return bad;
  fm::BankImage bank;
  fm::PatchRecords patch;
  if (!job.read_bank(path, bank) || !job.read_patch(job.inv.files[2], patch)) return job.status;
  fm::put_patch(bank, n - 1, fm::patch_of(patch));
  return job.save_bank(path, bank) ? kExitDone : job.status;
}

// The settings a command reads: the transfers the port and the unit, the handshake ones
// their retries too; config shows them all, as they would be for any command.
std::vector<SettingKey> settings_taken(const std::string& command) {
  if (command == "config") {
    std::vector<SettingKey> all;
    for (const SettingSpec& spec : setting_specs()) all.push_back(spec.key);
    return all;
  }
  if (command == "dump" || command == "load") return {SettingKey::Midi, SettingKey::Device, SettingKey::Retries};
  if (command == "probe") return {SettingKey::Midi};
  if (is_transfer(command)) return {SettingKey::Midi, SettingKey::Device};
  return {};
}

// The command's arguments: positionals and the options it takes, over the settings.
bool parse(const std::vector<std::string>& args, Invocation& inv, Settings& settings, std::string& error) {
  inv.command = args[0];
  const std::vector<SettingKey> taken = settings_taken(inv.command);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (read_setting_option(args, i, taken, settings, error)) {
      if (!error.empty()) return false;
    } else if (inv.command == "load" && a == "--verify") {
      inv.verify = true;
    } else if (inv.command == "load" && a == "--paced") {
      inv.paced = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      return error = "unknown option " + a, false;
    } else if (a != "--") {
      inv.files.push_back(a);
    }
  }
  inv.midi = settings.midi.value;
  inv.device = settings.unit();
  inv.retries = settings.retries_count();
  return true;
}

size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

bool parse_patch_number(const std::string& text, int& n) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  n = std::stoi(text);
  return n >= 1 && n <= syxbox::kNameCount;
}

// The groups randomize and mutate keep, a line each.
std::string groups_help() {
  std::string out;
  for (const d50::Group& g : d50::kGroups) {
    char line[160];
    std::snprintf(line, sizeof line, "%s%-10s %s\n", out.empty() ? " " : "          ", std::string(g.name).c_str(),
                  std::string(g.holds).c_str());
    out += line;
  }
  return out;
}

std::string command_help() {
  return "Usage: syxbox [host options] [/level]       the librarian's screens\n"
         "       syxbox COMMAND ARGUMENTS               one job, no terminal needed\n"
         "\n"
         "Files: .d50 and .syx hold a bank, .vce and .syx a patch; the extension tells.\n"
         "  list FILE             the 64 patch names of a bank, numbered; of a patch, its name\n"
         "  info FILE             what the file holds, whether its checksums are good, and each\n"
         "                        value above its parameter's maximum (status 1)\n"
         "  convert IN OUT        IN written again in the format of OUT's extension\n"
         "  diff A B [--bytes]    what differs between two banks, or two patches (a patch\n"
         "                        file, or BANK:N): each parameter by its dotted name with\n"
         "                        both values as shown, names and unused bytes apart; a bank's\n"
         "                        lines lead with the patch's number and name in A. --bytes:\n"
         "                        the patches that differ (number, name in A, name in B), or\n"
         "                        a patch's bytes. Status 0 the same, 1 they differ, 2 a\n"
         "                        file that cannot be compared\n"
         "  extract BANK N OUT    patch N (1-64) of BANK as a patch file\n"
         "  put BANK N PATCH      patch N of BANK replaced by the patch of PATCH; BANK saved\n"
         "  show FILE [N]         every parameter of a patch (patch N of a bank), a line each:\n"
         "                        its dotted name and its value as the synthesizer shows it;\n"
         "                        a bank without N: a line a patch; --json: by dotted name\n"
         "  set FILE [N] NAME=VALUE...  parameters changed by dotted name, values as show\n"
         "                        prints them; the file saved (nothing written on an error)\n"
         "  params [--json]       every parameter's dotted name, its range and labels\n"
         "\n"
         "New patches from old, each from --seed N (without it, one is drawn and printed on\n"
         "standard error): the same seed gives the same bytes. PATCH is a patch file or BANK:N\n"
         "(patch N of a bank file); --name NAME names the result; OUT is never an input.\n"
         "  randomize OUT [--from PATCH] [--amount A] [--keep GROUPS]\n"
         "                        a new patch: every value drawn, structure and key mode so\n"
         "                        that it plays; with --from, each value moved from PATCH's\n"
         "                        toward a draw by A (0 to 1, 0.5), GROUPS (a,b,...) kept\n"
         "  mutate PATCH OUT [--amount A] [--keep GROUPS]\n"
         "                        each continuous value moved by up to A of its range (0.1),\n"
         "                        a choice (label, mode, wave) changed with a tenth of that\n"
         "                        chance; names kept; --amount 0 gives PATCH\n"
         "  blend A B OUT [--at T]  each continuous value T of the way from A's to B's (0.5),\n"
         "                        each choice A's or B's; names from the nearer one; --at 0\n"
         "                        gives A, --at 1 gives B\n"
         "  morph A B OUTDIR --steps N [--bank]  N patches from A to B, each choice changing\n"
         "                        once, as OUTDIR/01.vce ... (--bank: OUTDIR is a bank file,\n"
         "                        its patches 1 to N the steps, N up to 64)\n"
         "  GROUPS:" +
         groups_help() +
         "\n"
         "Transfers, each with --midi PORT as for the screens (without it, the one port):\n"
         "  get FILE              the patch in the synthesizer's temporary area, into FILE\n"
         "  send FILE             the patch of FILE to the synthesizer's temporary area\n"
         "  dump FILE             the synthesizer's bank by the handshake dump, into FILE;\n"
         "                        start B.Dump on the synthesizer first\n"
         "  load FILE [--verify]  the bank of FILE into the synthesizer by the handshake load\n"
         "                        (start B.Load first), each packet as soon as the one before\n"
         "                        is acknowledged (--paced: on the screens' fixed schedule);\n"
         "                        --verify then dumps the bank back and compares it slot by\n"
         "                        slot (start B.Dump when asked)\n"
         "  program N             program change to patch N (1-64) of the synthesizer's bank,\n"
         "                        on the unit's channel\n"
         "  probe                 asks with RQ1 on every unit number in turn and names the\n"
         "                        one the synthesizer answers on\n"
         "  get, send, dump, load and program --device N: the synthesizer's unit number, the\n"
         "                        MIDI channel set on it, 1-16 (1)\n"
         "  dump and load --retries N: a bad packet is asked for (dump) or sent (load) again\n"
         "                        up to N times (2) before the transfer fails; 0 as the screens\n"
         "\n"
         "  config                every setting in force and where it came from: the settings\n"
         "                        file, SYXBOX_MIDI, the command line (--SETTING VALUE) or the\n"
         "                        default\n"
         "\n"
         "The patch library (syxbox library --help for the whole of it):\n"
         "  library [--library FILE] add PATH... | find [--json] TEXT | dupes |\n"
         "          bank [--base BANK] OUT ID... | remove PATH... | prune [PATH...] |\n"
         "          stats | check\n"
         "\n"
         "A file is written only whole, as the screens write it: through a link to its target,\n"
         "keeping its mode, never over a file that may not be written; on any failure the old\n"
         "one stays as it was.\n"
         "Exit status: 0 done, 1 a file or a transfer failed (diff: the banks differ), 2 a\n"
         "usage error (an unknown command names the nearest one).\n"
         "\n";
}

bool names_a_command(const std::string& arg) {
  return arg.empty() || (arg[0] != '-' && arg[0] != '/' && arg[0] != '\\');
}

std::string unknown_command_text(const std::string& word) {
  if (find_command(word) || is_patch_command(word) || is_variation_command(word) || word == "library")
    return "the command " + word + " comes first: syxbox " + word + " ... (syxbox --help)";
  std::string nearest;
  size_t best = 3;  // a slip of two letters at most, and never the whole word
  auto consider = [&](const std::string& name) {
    const size_t d = edit_distance(word, name);
    if (d < best && d < name.size()) best = d, nearest = name;
  };
  for (const CommandSpec& c : kCommands) consider(c.name);
  for (const char* w : kPatchCommands) consider(w);
  for (const char* w : kVariationCommands) consider(w);
  for (const char* w : kOtherWords) consider(w);
  return "no command " + word + (nearest.empty() ? "" : "; did you mean " + nearest + "?") + " (syxbox --help)";
}

int run_command(const std::vector<std::string>& args, CommandWorld& world) {
  Invocation inv;
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs((command_help() + usage_text()).c_str(), world.out);
    return kExitDone;
  }
  for (const std::string& w : world.settings.warnings) std::fprintf(world.err, "syxbox: %s\n", w.c_str());
  if (args[0] == "library") return library_command(args, world);
  if (is_patch_command(args[0])) return patch_command(args, world);
  if (is_variation_command(args[0])) return variation_command(args, world);
  const CommandSpec* spec = find_command(args[0]);
  std::string error;
  Job job(inv, world);
  if (!spec) return std::fprintf(world.err, "syxbox: %s\n", unknown_command_text(args[0]).c_str()), kExitUsage;
  Settings settings = world.settings;
  if (!parse(args, inv, settings, error)) return job.fail(kExitUsage, error + " (usage: syxbox " + spec->usage + ")");
  if (static_cast<int>(inv.files.size()) != spec->files)
    return job.fail(kExitUsage, "usage: syxbox " + std::string(spec->usage));
  if (inv.command == "config") {
    settings.warnings.clear();  // said above
    job.print(settings_report(settings));
    return kExitDone;
  }
  if (inv.command == "probe") return run_probe(job);
  if (is_transfer(inv.command)) return run_transfer(job);
  if (inv.command == "list") return list(job);
  if (inv.command == "info") return info(job);
  if (inv.command == "convert") return convert(job);
  if (inv.command == "extract") return extract(job);
  return put(job);
}

bool wants_command_line(int argc, const char* const* argv) {
  if (argc < 2) return false;
  const std::string first = argv[1];
  return first == "--help" || first == "-h" || names_a_command(first);
}

}  // namespace cli
