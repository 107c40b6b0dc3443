#include "cli/commands.h"

#include <algorithm>

#include "cli/file_store.h"
#include "state/program_state.h"

namespace cli {

namespace fm = syxbox::formats;

namespace {

// The length of the UTF-8 character at the start of `s`, 0 when it is none (cut short,
// overlong, a surrogate, past U+10FFFF).
size_t utf8_length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0) || (c == 0xF0 && b(1) < 0x90) ||
      (c == 0xF4 && b(1) >= 0x90))
    return 0;
  return n;
}

}  // namespace

int Job::fail(int code, const std::string& text) {
  std::fprintf(world.err, "syxbox %s: %s\n", inv.command.c_str(), text.c_str());
  status = code;
  return code;
}

void Job::print(const std::string& text) { std::fputs(text.c_str(), world.out); }

bool Job::read_contents(const std::string& path, fm::Contents& c) {
  const fm::Format format = fm::format_of(path);
  fm::Bytes bytes;
  long long size = 0;
  std::string why;
  if (!read_bank_or_patch_file(path, bytes, size, why)) return fail(kExitFailed, path + ": " + why), false;
  if (format == fm::Format::Unknown)
    return fail(kExitFailed, path + ": not a " + fm::extensions_text(fm::Holding::Any) + " file"), false;
  c = fm::read_as(format, bytes, size);
  if (!c.has_bank && !c.has_patch) return fail(kExitFailed, path + ": " + c.error), false;
  return true;
}

bool Job::read_kind(const std::string& path, bool bank, fm::Contents& c) {
  if (!read_contents(path, c)) return false;
  if (bank ? c.has_bank : c.has_patch) return true;
  fail(kExitFailed, path + (bank ? " holds a patch, not a bank" : " holds a bank, not a patch"));
  return false;
}

bool Job::read_bank(const std::string& path, fm::BankImage& bank) {
  fm::Contents c;
  if (!read_kind(path, true, c)) return false;
  bank = c.bank;
  return true;
}

bool Job::read_patch(const std::string& path, fm::PatchRecords& patch) {
  fm::Contents c;
  if (!read_kind(path, false, c)) return false;
  patch = c.patch;
  return true;
}

int Job::check_output(const std::string& path, bool bank) {
  const fm::Format f = fm::format_of(path);
  if (bank && !fm::holds_bank(f))
    return fail(kExitUsage, path + ": a bank is kept in a " + fm::extensions_text(fm::Holding::Bank) + " file");
  if (!bank && !fm::holds_patch(f))
    return fail(kExitUsage, path + ": a patch is kept in a " + fm::extensions_text(fm::Holding::Patch) + " file");
  return kExitDone;
}

int Job::check_not_input(const std::string& output, const std::string& input) {
  if (!same_file(output, input)) return kExitDone;
  return fail(kExitUsage,
              output + " is the file " + input + " itself: writing it would replace what is read; nothing written");
}

bool Job::save(const std::string& path, const fm::Bytes& bytes) {
  std::string why;
  if (write_file_atomically(*world.files, path, bytes, why)) return true;
  fail(kExitFailed, "cannot write " + path + ": " + why);
  return false;
}

bool Job::can_save(const std::string& path) {
  std::string why;
  if (can_write_file(*world.files, path, why)) return true;
  fail(kExitFailed, "cannot write " + path + ": " + why + "; nothing was asked of the synthesizer");
  return false;
}

bool Job::save_bank(const std::string& path, const fm::BankImage& bank) {
  return save(path, fm::write_bank(fm::format_of(path), bank));
}

bool Job::save_patch(const std::string& path, const fm::PatchRecords& patch) {
  return save(path, fm::write_patch(fm::format_of(path), patch));
}

bool rest_of_bank_equal(const fm::BankImage& a, const fm::BankImage& b) {
  // The slots past the 64 patches hold the rest of the bank area.
  constexpr int kRestFrom = d50::kPatchPackets * syxbox::kSlotBytes;
  return std::equal(a.bytes.begin() + kRestFrom, a.bytes.end(), b.bytes.begin() + kRestFrom);
}

int bank_slot_diff(Job& job, const fm::BankImage& a, const fm::BankImage& b) {
  const auto names_a = fm::patch_names(a), names_b = fm::patch_names(b);
  bool differ = false;
  for (int n = 0; n < syxbox::kNameCount; ++n) {
    if (fm::patch_of(a, n) == fm::patch_of(b, n)) continue;
    char number[8];
    std::snprintf(number, sizeof number, "%2d  ", n + 1);
    job.print(number + names_a[n] + "  " + names_b[n].substr(0, names_b[n].find_last_not_of(' ') + 1) + "\n");
    differ = true;
  }
  if (!rest_of_bank_equal(a, b)) {
    job.print(kRestOfBankDiffers);
    differ = true;
  }
  return differ ? kExitFailed : kExitDone;
}

bool option_value(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value) {
  const std::string& a = args[i];
  if (a == name) {
    value = i + 1 < args.size() ? args[++i] : "";
    return true;
  }
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

// `s` as a JSON string; a byte that is not part of a UTF-8 character becomes U+FFFD, and
// `exact` is then false.
std::string json_string(std::string_view s, bool* exact) {
  if (exact) *exact = true;
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = utf8_length(s.substr(i));
    if (n == 0) {
      out += "\\ufffd";
      if (exact) *exact = false;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\', out += s[i];
    else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else out += s.substr(i, n);
    i += n;
  }
  return out + "\"";
}

}  // namespace cli
