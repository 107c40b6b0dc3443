#include "app/commands.h"

#include "app/file_store.h"

namespace app {

namespace fm = syxbox::formats;

int Job::fail(int code, const std::string& text) {
  std::fprintf(world.err, "syxbox %s: %s\n", inv.command.c_str(), text.c_str());
  status = code;
  return code;
}

void Job::print(const std::string& text) { std::fputs(text.c_str(), world.out); }

bool Job::read_contents(const std::string& path, fm::Contents& c) {
  const fm::Format format = fm::format_of(path);
  fm::Bytes bytes;
  std::string why;
  if (!read_whole_file(path, bytes, why)) return fail(kExitFailed, path + ": " + why), false;
  if (format == fm::Format::Unknown) return fail(kExitFailed, path + ": not a .d50, .vce or .syx file"), false;
  c = fm::read_as(format, bytes);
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
  if (bank && f != fm::Format::D50 && f != fm::Format::Syx)
    return fail(kExitUsage, path + ": a bank is kept in a .d50 or .syx file");
  if (!bank && f != fm::Format::Vce && f != fm::Format::Syx)
    return fail(kExitUsage, path + ": a patch is kept in a .vce or .syx file");
  return kExitDone;
}

bool Job::save(const std::string& path, const fm::Bytes& bytes) {
  std::string why;
  if (write_file_atomically(path, bytes, why)) return true;
  fail(kExitFailed, "cannot write " + path + ": " + why);
  return false;
}

bool Job::save_bank(const std::string& path, const fm::BankImage& bank) {
  return save(path, fm::format_of(path) == fm::Format::D50 ? fm::write_d50(bank) : fm::write_syx(bank));
}

bool Job::save_patch(const std::string& path, const fm::PatchRecords& patch) {
  return save(path, fm::format_of(path) == fm::Format::Vce ? fm::write_vce(patch) : fm::write_syx(patch));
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

}  // namespace app
