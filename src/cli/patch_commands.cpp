#include "cli/patch_commands.h"

#include <cstdio>

#include "cli/file_store.h"
#include "d50/parameters.h"
#include "library/patch_content.h"

namespace cli {

namespace fm = syxbox::formats;

namespace {

std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// A name for the terminal: a code past the character set can be a control character.
std::string name_text(const fm::PatchData& patch, const d50::NameField& field) {
  return syxbox::library::printable(d50::name_of(patch, field));
}

std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

constexpr size_t kNameWidth = 34;  // the longest dotted name, and a gap

// A parameter's value as it stands, with a word where it is above its maximum.
std::string shown_line(const d50::Param& p, int value) {
  std::string line = d50::shown_text(p, value);
  if (value > p.max()) line += "  (above its maximum, " + d50::shown_text(p, p.max()) + ")";
  return line;
}

std::string patch_text(const fm::PatchData& patch) {
  std::string out;
  for (d50::Block block : d50::kShownOrder) {
    out += "# " + std::string(d50::block_title(block)) + "\n";
    for (const d50::NameField& n : d50::kNameFields)
      if (n.block == block) out += padded(std::string(n.name), kNameWidth) + trimmed(name_text(patch, n)) + "\n";
    for (const d50::Param& p : d50::kParams)
      if (p.block == block)
        out += padded(d50::param_name(p), kNameWidth) + shown_line(p, d50::value_of(patch, p)) + "\n";
  }
  return out;
}

std::string patch_json(const fm::PatchData& patch, const char* indent) {
  std::string out = "{";
  const char* sep = "\n";
  for (const d50::NameField& n : d50::kNameFields) {
    const std::string name = d50::name_of(patch, n);
    out += sep + std::string(indent) + "  " + json_string(n.name) + ": {\"value\": " + json_string(name) +
           ", \"shown\": " + json_string(trimmed(name)) + "}";
    sep = ",\n";
  }
  for (const d50::Param& p : d50::kParams) {
    const int value = d50::value_of(patch, p);
    const std::string shown = d50::shown_text(p, value);
    out += sep + std::string(indent) + "  " + json_string(d50::param_name(p)) +
           ": {\"value\": " + std::to_string(value) + ", \"shown\": " + json_string(shown);
    if (p.field->shown == d50::Shown::Label && value <= p.max()) out += ", \"label\": " + json_string(shown);
    out += "}";
  }
  return out + "\n" + indent + "}";
}

// "12  Fat Saw Lead        SPLIT       upper Saw Lead   structure 3  lower Soft Pad   structure 1  reverb 5"
std::string summary_line(int n, const fm::PatchData& patch) {
  auto shown = [&](const char* name) {
    const d50::Param& p = *d50::find_param(name);
    return d50::shown_text(p, d50::value_of(patch, p));
  };
  char text[200];
  std::snprintf(text, sizeof text,
                "%2d  %-18s  %-10s  upper %-10s  structure %s  lower %-10s  structure %s  reverb %s\n", n,
                name_text(patch, d50::kNameFields[0]).c_str(), shown("patch.keymode").c_str(),
                name_text(patch, d50::kNameFields[1]).c_str(), shown("upper.common.structure").c_str(),
                name_text(patch, d50::kNameFields[2]).c_str(), shown("lower.common.structure").c_str(),
                shown("patch.reverb.type").c_str());
  return text;
}

bool patch_number_arg(Job& job, const std::string& text, int& n) {
  if (parse_patch_number(text, n)) return true;
  job.fail(kExitUsage, "'" + text + "' is not a patch number: give 1 to 64");
  return false;
}

int show(Job& job, bool json) {
  const auto& files = job.inv.files;
  if (files.empty() || files.size() > 2) return job.fail(kExitUsage, "usage: syxbox show FILE [N] [--json]");
  int n = 0;
  if (files.size() == 2 && !patch_number_arg(job, files[1], n)) return job.status;
  fm::Contents c;
  if (!job.read_contents(files[0], c)) return job.status;
  if (n && !c.has_bank) return job.fail(kExitFailed, files[0] + " holds a patch, not a bank: give no N");
  if (n || c.has_patch) {
    const fm::PatchData patch = n ? fm::patch_of(c.bank, n - 1) : fm::patch_of(c.patch);
    job.print(json ? patch_json(patch, "") + "\n" : patch_text(patch));
    return kExitDone;
  }
  std::string out = json ? "[" : "";
  for (int i = 0; i < d50::kPatchCount; ++i) {
    const fm::PatchData patch = fm::patch_of(c.bank, i);
    out += json ? (i ? ",\n " : "\n ") + patch_json(patch, " ") : summary_line(i + 1, patch);
  }
  job.print(json ? out + "\n]\n" : out);
  return kExitDone;
}

// One NAME=VALUE of set, checked against the table before anything is read or written.
struct Assignment {
  const d50::Param* param = nullptr;
  const d50::NameField* name = nullptr;
  int value = 0;
  std::string text;
};

bool parse_assignment(Job& job, const std::string& arg, Assignment& a) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return job.fail(kExitUsage, "'" + arg + "' is not NAME=VALUE"), false;
  const std::string name = arg.substr(0, eq);
  a.text = arg.substr(eq + 1);
  if ((a.name = d50::find_name_field(name))) {
    uint8_t scratch[d50::kPatchBytes] = {};
    if (d50::put_name(scratch, *a.name, a.text)) return true;
    return job.fail(kExitUsage, name + ": " + d50::name_refusal(*a.name, a.text)), false;
  }
  if (!(a.param = d50::find_param(name)))
    return job.fail(kExitUsage, "no parameter " + name + " (syxbox params lists them)"), false;
  if (d50::parse_shown(*a.param, a.text, a.value)) return true;
  return job.fail(kExitUsage, name + ": '" + a.text + "' is outside its range, " + d50::range_text(*a.param)), false;
}

void apply_all(const std::vector<Assignment>& all, fm::PatchData& patch) {
  for (const Assignment& a : all) {
    if (a.name) d50::put_name(patch, *a.name, a.text);
    else patch[a.param->byte()] = static_cast<uint8_t>(a.value);
  }
}

int set(Job& job) {
  const auto& files = job.inv.files;
  size_t first = 1;
  int n = 0;
  if (files.size() >= 2 && files[1].find_first_not_of("0123456789") == std::string::npos) {
    if (!patch_number_arg(job, files[1], n)) return job.status;
    first = 2;
  }
  if (files.size() <= first) return job.fail(kExitUsage, "usage: syxbox set FILE [N] NAME=VALUE...");
  std::vector<Assignment> all(files.size() - first);
  for (size_t i = first; i < files.size(); ++i)
    if (!parse_assignment(job, files[i], all[i - first])) return job.status;
  const std::string& path = files[0];
  if (!n && fm::holds_bank(fm::format_of(path)) && !fm::holds_patch(fm::format_of(path)))
    return job.fail(kExitUsage, path + " holds a bank: give the patch number N");
  if (int bad = job.check_output(path, n != 0)) return bad;
  fm::Contents c;
  if (!job.read_contents(path, c)) return job.status;
  if (c.has_bank && c.has_patch)
    return job.fail(kExitFailed, path + " holds a bank and a patch, and saving one would drop the other");
  if (n) {
    if (!c.has_bank) return job.fail(kExitFailed, path + " holds a patch, not a bank: give no N");
    fm::PatchData patch = fm::patch_of(c.bank, n - 1);
    apply_all(all, patch);
    fm::put_patch(c.bank, n - 1, patch);
    return job.save_bank(path, c.bank) ? kExitDone : job.status;
  }
  if (!c.has_patch) return job.fail(kExitUsage, path + " holds a bank: give the patch number N");
  fm::PatchData patch = fm::patch_of(c.patch);
  apply_all(all, patch);
  return job.save_patch(path, fm::records_of(patch)) ? kExitDone : job.status;
}

int params(Job& job, bool json) {
  if (!job.inv.files.empty()) return job.fail(kExitUsage, "usage: syxbox params [--json]");
  std::string out = json ? "{" : "";
  const char* sep = "\n";
  for (const d50::NameField& n : d50::kNameFields) {
    const std::string range = std::to_string(n.chars) + " characters";
    if (json)
      out += sep + std::string("  ") + json_string(n.name) + ": {\"block\": " + json_string(d50::block_title(n.block)) +
             ", \"offset\": 0, \"characters\": " + std::to_string(n.chars) + "}";
    else out += padded(std::string(n.name), kNameWidth) + padded(range, 24) + "name\n";
    sep = ",\n";
  }
  for (const d50::Param& p : d50::kParams) {
    const d50::Field& f = *p.field;
    if (!json) {
      out += padded(d50::param_name(p), kNameWidth) + padded(d50::range_text(p), 24) + std::string(f.title) + "\n";
      continue;
    }
    out += sep + std::string("  ") + json_string(d50::param_name(p)) +
           ": {\"block\": " + json_string(d50::block_title(p.block)) + ", \"offset\": " + std::to_string(f.offset) +
           ", \"max\": " + std::to_string(f.max) + ", \"first\": " + json_string(d50::shown_text(p, 0)) +
           ", \"last\": " + json_string(d50::shown_text(p, f.max)) + ", \"title\": " + json_string(f.title);
    if (f.shown == d50::Shown::Label) {
      out += ", \"labels\": [";
      for (size_t i = 0; i < f.labels.size(); ++i) out += (i ? ", " : "") + json_string(f.labels[i]);
      out += "]";
    }
    out += "}";
  }
  job.print(json ? out + "\n}\n" : out);
  return kExitDone;
}

// One side of a diff: a bank, or a patch (a patch file, or BANK:N).
struct DiffSide {
  fm::Contents c;
  int n = 0;  // BANK:N, 1-64
  bool patch_only() const { return n || !c.has_bank; }
  fm::PatchData patch() const { return n ? fm::patch_of(c.bank, n - 1) : fm::patch_of(c.patch); }
};

// "bank.d50:12" is patch 12 of that bank, unless a file of that whole name is there.
bool read_side(Job& job, const std::string& arg, DiffSide& side) {
  const size_t colon = arg.rfind(':');
  fm::Bytes probe;
  long long size = 0;
  std::string why;
  if (colon != std::string::npos && colon > 0 && !read_bank_or_patch_file(arg, probe, size, why)) {
    if (!patch_number_arg(job, arg.substr(colon + 1), side.n)) return false;
    if (!job.read_kind(arg.substr(0, colon), true, side.c)) return false;
    return true;
  }
  return job.read_contents(arg, side.c);
}

bool is_name_byte(int k) {
  for (const d50::NameField& n : d50::kNameFields)
    if (k >= d50::block_start(n.block) && k < d50::block_start(n.block) + n.chars) return true;
  return false;
}

// The lines of what differs between two patches, each after `lead`: the parameters with
// both values as shown, then the names, then the bytes that are neither.
std::string patch_diff(const fm::PatchData& a, const fm::PatchData& b, const std::string& lead) {
  std::string out;
  for (d50::Block block : d50::kShownOrder) {
    for (const d50::NameField& n : d50::kNameFields)
      if (n.block == block && d50::name_of(a, n) != d50::name_of(b, n))
        out += lead + std::string(n.name) + " differs  " + trimmed(name_text(a, n)) + " -> " +
               trimmed(name_text(b, n)) + "\n";
    for (const d50::Param& p : d50::kParams) {
      const int va = d50::value_of(a, p), vb = d50::value_of(b, p);
      if (p.block == block && va != vb)
        out += lead + d50::param_name(p) + "  " + d50::shown_text(p, va) + " -> " + d50::shown_text(p, vb) + "\n";
    }
  }
  int unused = 0;
  for (int k = 0; k < d50::kPatchBytes; ++k)
    if (a[k] != b[k] && !d50::param_at(k) && !is_name_byte(k)) ++unused;
  if (unused) out += lead + "unused bytes differ (" + std::to_string(unused) + (unused == 1 ? " byte)\n" : " bytes)\n");
  return out;
}

int diff(Job& job, bool bytes) {
  const auto& files = job.inv.files;
  if (files.size() != 2) return job.fail(kExitUsage, std::string("usage: syxbox ") + kDiffUsage);
  DiffSide a, b;
  // 1 says they differ: a file that cannot be compared is trouble, as for cmp.
  if (!read_side(job, files[0], a) || !read_side(job, files[1], b)) return job.status = kExitUsage;
  std::string out;
  if (a.patch_only() || b.patch_only()) {
    const auto has_patch = [](const DiffSide& s) { return s.patch_only() || s.c.has_patch; };
    if (!has_patch(a) || !has_patch(b))
      return job.fail(kExitUsage, "a patch is compared with a patch: give BANK:N for a patch of a bank");
    const fm::PatchData pa = a.patch(), pb = b.patch();
    if (bytes) {
      for (int k = 0; k < d50::kPatchBytes; ++k)
        if (pa[k] != pb[k])
          out += "byte " + std::to_string(k) + "  " + std::to_string(pa[k]) + " -> " + std::to_string(pb[k]) + "\n";
    } else {
      out = patch_diff(pa, pb, "");
    }
  } else {
    if (bytes) return bank_slot_diff(job, a.c.bank, b.c.bank);
    for (int n = 0; n < d50::kPatchCount; ++n) {
      const fm::PatchData pa = fm::patch_of(a.c.bank, n);
      char lead[40];
      std::snprintf(lead, sizeof lead, "%2d  ", n + 1);
      out += patch_diff(pa, fm::patch_of(b.c.bank, n), lead + trimmed(name_text(pa, d50::kNameFields[0])) + "  ");
    }
    if (!rest_of_bank_equal(a.c.bank, b.c.bank)) out += kRestOfBankDiffers;
  }
  job.print(out);
  return out.empty() ? kExitDone : kExitFailed;
}

}  // namespace

bool is_patch_command(const std::string& command) { return named_among(command, kPatchCommands); }

int patch_command(const std::vector<std::string>& args, CommandWorld& world) {
  Invocation inv;
  inv.command = args[0];
  Job job(inv, world);
  bool json = false, bytes = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json" && inv.command != "set" && inv.command != "diff") json = true;
    else if (a == "--bytes" && inv.command == "diff") bytes = true;
    else if (a.size() > 1 && a[0] == '-' && a != "--") return job.fail(kExitUsage, "unknown option " + a);
    else if (a != "--") inv.files.push_back(a);
  }
  if (inv.command == "show") return show(job, json);
  if (inv.command == "set") return set(job);
  if (inv.command == "diff") return diff(job, bytes);
  return params(job, json);
}

int report_values_past_range(Job& job, const fm::Contents& c) {
  int found = 0;
  auto report = [&](const fm::PatchData& patch, const std::string& who) {
    for (const d50::PastRange& r : d50::values_past_range(patch)) {
      job.print(who + d50::past_range_text(r) + "\n");
      ++found;
    }
  };
  if (c.has_bank)
    for (int n = 0; n < d50::kPatchCount; ++n) report(fm::patch_of(c.bank, n), "patch " + std::to_string(n + 1) + " ");
  if (c.has_patch) report(fm::patch_of(c.patch), "patch ");
  return found ? kExitFailed : kExitDone;
}

}  // namespace cli
