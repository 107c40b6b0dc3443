#include "cli/variation_commands.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>

#include "d50/variation.h"

namespace cli {

namespace fm = syxbox::formats;
namespace fs = std::filesystem;

namespace {

constexpr int kMaxMorphFiles = 999;

struct Options {
  bool has_seed = false;
  uint64_t seed = 0;
  std::string name;
  std::string from;
  bool has_amount = false;
  double amount = 0;
  bool has_keep = false;
  d50::Groups keep = 0;
  double at = 0.5;
  int steps = 0;
  bool bank = false;
};

const char* usage_of(const std::string& command) {
  if (command == "randomize")
    return "randomize OUT [--from PATCH] [--amount A] [--keep GROUPS] [--seed N] [--name NAME]";
  if (command == "mutate") return "mutate PATCH OUT [--amount A] [--keep GROUPS] [--seed N] [--name NAME]";
  if (command == "blend") return "blend A B OUT [--at T] [--seed N] [--name NAME]";
  return "morph A B OUTDIR --steps N [--bank] [--seed N] [--name NAME]";
}

bool fraction(const std::string& text, double& out) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= 1;
}

template <typename T>
bool whole_number(const std::string& text, T& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool keep_groups(const std::string& text, d50::Groups& keep, std::string& error) {
  size_t from = 0;
  while (from <= text.size()) {
    const size_t comma = std::min(text.find(',', from), text.size());
    const std::string one = text.substr(from, comma - from);
    const d50::Groups bit = d50::group_bit(one);
    if (!bit) {
      std::string all;
      for (const d50::Group& g : d50::kGroups) all += (all.empty() ? "" : ", ") + std::string(g.name);
      return error = "--keep: no group '" + one + "': give some of " + all, false;
    }
    keep |= bit;
    from = comma + 1;
  }
  return true;
}

bool parse(const std::vector<std::string>& args, Invocation& inv, Options& o, std::string& error) {
  const std::string& c = inv.command;
  const bool keeps = c == "randomize" || c == "mutate";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (option_value(args, i, "--seed", v)) {
      if (!whole_number(v, o.seed)) return error = "--seed needs a whole number from 0 to 18446744073709551615", false;
      o.has_seed = true;
    } else if (option_value(args, i, "--name", v)) {
      uint8_t scratch[d50::kPatchBytes] = {};
      if (v.empty() || !d50::put_name(scratch, d50::kNameFields[0], v))
        return error = "--name: " + d50::name_refusal(d50::kNameFields[0], v), false;
      o.name = v;
    } else if (c == "randomize" && option_value(args, i, "--from", v)) {
      if (v.empty()) return error = "--from needs a patch: a patch file or BANK:N", false;
      o.from = v;
    } else if (keeps && option_value(args, i, "--amount", v)) {
      if (!fraction(v, o.amount)) return error = "--amount needs a number from 0 to 1", false;
      o.has_amount = true;
    } else if (keeps && option_value(args, i, "--keep", v)) {
      if (!keep_groups(v, o.keep, error)) return false;
      o.has_keep = true;
    } else if (c == "blend" && option_value(args, i, "--at", v)) {
      if (!fraction(v, o.at)) return error = "--at needs a number from 0 to 1", false;
    } else if (c == "morph" && option_value(args, i, "--steps", v)) {
      if (!whole_number(v, o.steps) || o.steps < 2 || o.steps > kMaxMorphFiles)
        return error = "--steps needs a number from 2 to " + std::to_string(kMaxMorphFiles), false;
    } else if (c == "morph" && a == "--bank") {
      o.bank = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      return error = "unknown option " + a, false;
    } else if (a != "--") {
      inv.files.push_back(a);
    }
  }
  if (c == "randomize" && o.from.empty() && (o.has_amount || o.has_keep))
    return error = "--amount and --keep work around a patch: give --from PATCH", false;
  if (c == "morph" && o.steps == 0) return error = "--steps N is needed", false;
  if (c == "morph" && o.bank && o.steps > d50::kPatchCount)
    return error = "a bank holds 64 patches: give --steps from 2 to 64", false;
  return true;
}

// "bank.d50:12" names patch 12 of a bank; anything else is a patch file.
struct Source {
  std::string path;
  int n = 0;
};
// n is -1 for a number past 1-64 after a bank file's name.
Source source_of(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return {text, 0};
  const std::string number = text.substr(colon + 1);
  const fm::Format f = fm::format_of(text.substr(0, colon));
  if (number.find_first_not_of("0123456789") != std::string::npos || !fm::holds_bank(f)) return {text, 0};
  int n = 0;
  return {text.substr(0, colon), parse_patch_number(number, n) ? n : -1};
}

// By path, links followed, or as the same file under two names.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec)) return true;
  return fs::equivalent(a, b, ec);
}

bool read_source(Job& job, const std::string& text, d50::Patch& patch) {
  const Source s = source_of(text);
  if (s.n < 0) {
    const std::string number = text.substr(s.path.size() + 1);
    return job.fail(kExitUsage, text + ": '" + number + "' is not a patch number: give 1 to 64"), false;
  }
  fm::Contents c;
  if (!job.read_contents(s.path, c)) return false;
  if (s.n) {
    if (!c.has_bank) return job.fail(kExitFailed, s.path + " holds a patch, not a bank: give no :N"), false;
    patch = fm::patch_of(c.bank, s.n - 1);
  } else if (c.has_patch) {
    patch = fm::patch_of(c.patch);
  } else {
    return job.fail(kExitFailed, s.path + " holds a bank: name one of its patches as " + s.path + ":N"), false;
  }
  // What the generators make is within range; a value past it is taken at its maximum, and said.
  for (const d50::PastRange& r : d50::values_past_range(patch))
    std::fprintf(job.world.err, "syxbox %s: %s: %s, taken as its maximum\n", job.inv.command.c_str(), text.c_str(),
                 d50::past_range_text(r).c_str());
  return true;
}

// An output that would overwrite a file read: refused before anything is read.
int check_not_input(Job& job, const std::string& out, const std::vector<std::string>& inputs) {
  for (const std::string& in : inputs)
    if (same_file(out, source_of(in).path)) return job.fail(kExitUsage, out + " is also an input: give another output");
  return kExitDone;
}

uint64_t seed_of(Job& job, const Options& o) {
  if (o.has_seed) return o.seed;
  std::random_device device;
  const uint64_t seed = device();
  std::fprintf(job.world.err, "syxbox %s: seed %llu\n", job.inv.command.c_str(), static_cast<unsigned long long>(seed));
  return seed;
}

void give_name(d50::Patch& patch, const Options& o) {
  if (!o.name.empty()) d50::put_name(patch, d50::kNameFields[0], o.name);
}

// A bank of nothing but zeros, taken as a dump of it would be: every slot addressed.
fm::BankImage zero_bank() {
  fm::Bytes dump;
  const std::vector<uint8_t> zeros(d50::kPacketBytes, 0);
  for (int i = 0; i < d50::kPacketCount; ++i) {
    const d50::Bytes m = d50::data_message(d50::kDT1, d50::packet_address(i),
                                           std::span(zeros.data(), static_cast<size_t>(d50::packet_bytes(i))));
    dump.insert(dump.end(), m.begin(), m.end());
  }
  return fm::read_syx(dump).bank;
}

bool save_patch(Job& job, const std::string& path, const d50::Patch& patch) {
  return job.save_patch(path, fm::records_of(patch));
}

int randomize(Job& job, const Options& o) {
  const auto& files = job.inv.files;
  if (files.size() != 1) return job.fail(kExitUsage, std::string("usage: syxbox ") + usage_of("randomize"));
  if (int bad = job.check_output(files[0], false)) return bad;
  if (!o.from.empty())
    if (int bad = check_not_input(job, files[0], {o.from})) return bad;
  d50::Patch from{};
  if (!o.from.empty() && !read_source(job, o.from, from)) return job.status;
  const uint64_t seed = seed_of(job, o);
  const d50::Patch out =
      d50::randomize(seed, o.from.empty() ? nullptr : &from, o.has_amount ? o.amount : 0.5, o.keep, o.name);
  return save_patch(job, files[0], out) ? kExitDone : job.status;
}

int mutate(Job& job, const Options& o) {
  const auto& files = job.inv.files;
  if (files.size() != 2) return job.fail(kExitUsage, std::string("usage: syxbox ") + usage_of("mutate"));
  if (int bad = job.check_output(files[1], false)) return bad;
  if (int bad = check_not_input(job, files[1], {files[0]})) return bad;
  d50::Patch in{};
  if (!read_source(job, files[0], in)) return job.status;
  const uint64_t seed = seed_of(job, o);
  d50::Patch out = d50::mutate(seed, in, o.has_amount ? o.amount : 0.1, o.keep);
  give_name(out, o);
  return save_patch(job, files[1], out) ? kExitDone : job.status;
}

int blend(Job& job, const Options& o) {
  const auto& files = job.inv.files;
  if (files.size() != 3) return job.fail(kExitUsage, std::string("usage: syxbox ") + usage_of("blend"));
  if (int bad = job.check_output(files[2], false)) return bad;
  if (int bad = check_not_input(job, files[2], {files[0], files[1]})) return bad;
  d50::Patch a{}, b{};
  if (!read_source(job, files[0], a) || !read_source(job, files[1], b)) return job.status;
  const uint64_t seed = seed_of(job, o);
  d50::Patch out = d50::blend(seed, a, b, o.at);
  give_name(out, o);
  return save_patch(job, files[2], out) ? kExitDone : job.status;
}

int morph(Job& job, const Options& o) {
  const auto& files = job.inv.files;
  if (files.size() != 3) return job.fail(kExitUsage, std::string("usage: syxbox ") + usage_of("morph"));
  const std::string& out = files[2];
  if (o.bank) {
    if (int bad = job.check_output(out, true)) return bad;
    if (int bad = check_not_input(job, out, {files[0], files[1]})) return bad;
  } else if (fs::exists(out) && !fs::is_directory(out)) {
    return job.fail(kExitUsage, out + " is a file: give a directory for the steps (or --bank)");
  }
  std::vector<std::string> paths;
  for (int i = 0; !o.bank && i < o.steps; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%0*d.vce", o.steps > 99 ? 3 : 2, i + 1);
    paths.push_back((fs::path(out) / name).string());
    if (int bad = check_not_input(job, paths.back(), {files[0], files[1]})) return bad;
  }
  d50::Patch a{}, b{};
  if (!read_source(job, files[0], a) || !read_source(job, files[1], b)) return job.status;
  const uint64_t seed = seed_of(job, o);
  std::vector<d50::Patch> steps;
  for (int i = 0; i < o.steps; ++i) {
    steps.push_back(d50::blend(seed, a, b, static_cast<double>(i) / (o.steps - 1)));
    give_name(steps.back(), o);
  }
  if (o.bank) {
    // Into the bank there (its other patches kept), or a new one whose other slots hold B.
    fm::BankImage bank;
    if (fs::exists(out)) {
      if (!job.read_bank(out, bank)) return job.status;
    } else {
      bank = zero_bank();
      for (int n = o.steps; n < d50::kPatchCount; ++n) fm::put_patch(bank, n, steps.back());
    }
    for (int n = 0; n < o.steps; ++n) fm::put_patch(bank, n, steps[n]);
    return job.save_bank(out, bank) ? kExitDone : job.status;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return job.fail(kExitFailed, "cannot make " + out + ": " + ec.message());
  for (int i = 0; i < o.steps; ++i)
    if (!save_patch(job, paths[i], steps[i])) return job.status;
  return kExitDone;
}

}  // namespace

bool is_variation_command(const std::string& command) { return named_among(command, kVariationCommands); }

int variation_command(const std::vector<std::string>& args, CommandWorld& world) {
  Invocation inv;
  inv.command = args[0];
  Job job(inv, world);
  Options o;
  std::string error;
  if (!parse(args, inv, o, error))
    return job.fail(kExitUsage, error + " (usage: syxbox " + usage_of(inv.command) + ")");
  if (inv.command == "randomize") return randomize(job, o);
  if (inv.command == "mutate") return mutate(job, o);
  if (inv.command == "blend") return blend(job, o);
  return morph(job, o);
}

}  // namespace cli
