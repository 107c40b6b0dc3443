#include <cctype>
#include <cstdio>

#include "bank/bank_image.h"
#include "bank/record_check.h"
#include "d50/parameters.h"
#include "formats/formats.h"
#include "formats/records.h"

namespace syxbox::formats {

namespace {

std::string lower(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The built-in formats at the places of their numbers (Format::D50 is entry 1).
std::vector<FormatEntry>& registry() {
  static std::vector<FormatEntry> entries = {
      {},
      {".d50", true, false, kD50FileLimit, true, read_d50, write_d50, nullptr},
      {".vce", false, true, kVceFileLimit, true, read_vce, nullptr, write_vce},
      {".syx", true, true, kSyxFileLimit, false, read_syx, write_syx, write_syx},
  };
  return entries;
}

bool holds(Format format, Holding holding) {
  const FormatEntry* e = entry_of(format);
  if (!e) return false;
  return holding == Holding::Any || (holding == Holding::Bank ? e->holds_bank : e->holds_patch);
}

}  // namespace

Format register_format(const FormatEntry& entry) {
  FormatEntry e = entry;
  e.extension = lower(e.extension);
  const bool writers = (!e.holds_bank || e.write_bank) && (!e.holds_patch || e.write_patch);
  if (e.extension.size() < 2 || e.extension[0] != '.' || e.extension.find('.', 1) != std::string::npos ||
      format_of(e.extension) != Format::Unknown || !e.read || !(e.holds_bank || e.holds_patch) || !writers ||
      e.limit <= 0 || e.limit > kLargestFile)
    return Format::Unknown;
  registry().push_back(e);
  return Format{static_cast<int>(registry().size()) - 1};
}

std::vector<Format> all_formats() {
  std::vector<Format> out;
  for (int i = 1; i < static_cast<int>(registry().size()); ++i) out.push_back(Format{i});
  return out;
}

const FormatEntry* entry_of(Format format) {
  if (format.id <= 0 || format.id >= static_cast<int>(registry().size())) return nullptr;
  return &registry()[format.id];
}

Format format_of(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return Format::Unknown;
  const std::string ext = lower(file_name.substr(dot));
  for (Format f : all_formats())
    if (entry_of(f)->extension == ext) return f;
  return Format::Unknown;
}

const char* format_name(Format format) {
  const FormatEntry* e = entry_of(format);
  return e ? e->extension.c_str() : "unknown";
}

long long file_limit(Format format) {
  const FormatEntry* e = entry_of(format);
  return e ? e->limit : kLargestFile;
}

bool holds_bank(Format format) { return holds(format, Holding::Bank); }
bool holds_patch(Format format) { return holds(format, Holding::Patch); }

std::string extensions_text(Holding holding) {
  std::vector<std::string> names;
  for (Format f : all_formats())
    if (holds(f, holding)) names.push_back(entry_of(f)->extension);
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return out;
}

std::vector<std::string> file_patterns(Holding holding) {
  std::vector<std::string> out;
  for (Format f : all_formats())
    if (holds(f, holding)) out.push_back("*" + entry_of(f)->extension);
  return out;
}

Bytes write_bank(Format format, const BankImage& bank) {
  return holds_bank(format) ? entry_of(format)->write_bank(bank) : Bytes{};
}

Bytes write_patch(Format format, const PatchRecords& patch) {
  return holds_patch(format) ? entry_of(format)->write_patch(patch) : Bytes{};
}

Contents read_as(Format format, ByteView file, long long file_size) {
  const FormatEntry* e = entry_of(format);
  Contents c;
  if (!e) {
    c.error = "not a " + extensions_text(Holding::Any) + " file";
    return c;
  }
  c = e->read(file);
  const long long more = file_size - static_cast<long long>(file.size());
  if (more <= 0) return c;
  const bool records_whole = c.has_bank || c.has_patch || c.trailing_bytes > kTrailingMargin;
  if (e->records && records_whole) {
    c.trailing_bytes += more;
    c.error = trailing_refusal(e->holds_bank ? "bank" : "patch", c.trailing_bytes);
  } else {
    c = Contents{};
    c.error = std::string("larger than a ") + e->extension + " file can be (" + std::to_string(e->limit) + " bytes)";
  }
  c.has_bank = c.has_patch = false;
  c.banks.clear();
  c.patches.clear();
  return c;
}

namespace {

PatchData patch_in_image(const uint8_t* image, int n) {
  PatchData p{};
  for (int k = 0; k < kPatchBytes; ++k) p[k] = image[patch_byte_offset(n, k)];
  return p;
}

}  // namespace

PatchData patch_of(const BankImage& bank, int n) { return patch_in_image(bank.bytes.data(), n); }

void put_patch(BankImage& bank, int n, const PatchData& patch) {
  for (int k = 0; k < kPatchBytes; ++k) bank.bytes[patch_byte_offset(n, k)] = patch[k];
}

PatchData patch_of(const PatchRecords& patch) {
  PatchData p{};
  for (int k = 0; k < kPart1DataBytes; ++k) p[k] = patch.records[0][3 + k];
  for (int k = 0; k < kPart2DataBytes; ++k) p[kPart1DataBytes + k] = patch.records[1][3 + k];
  return p;
}

int count_past_range(const PatchData& patch) { return static_cast<int>(d50::values_past_range(patch).size()); }

int count_past_range_in_bank(const uint8_t* image) {
  int found = 0;
  for (int n = 0; n < kPatchCount; ++n) found += count_past_range(patch_in_image(image, n));
  return found;
}

PatchRecords records_of(const PatchData& patch) {
  PatchRecords r;
  for (int part = 0; part < 2; ++part) {
    uint8_t* rec = r.records[part];
    const int n = part == 0 ? kPart1DataBytes : kPart2DataBytes;
    part_address(part, rec);
    for (int k = 0; k < n; ++k) rec[3 + k] = patch[part * kPart1DataBytes + k];
    rec[3 + n] = d50::checksum(rec, 3 + n);
    rec[4 + n] = d50::kSysexEnd;
  }
  return r;
}

std::string patch_name(const PatchData& patch) {
  std::string name;
  for (int c = 0; c < kNameChars; ++c) name += decode_name_char(patch[kNameOffset + c]);
  return name;
}

std::array<std::string, kNameCount> patch_names(const BankImage& bank) {
  char table[kNameCount][kNameEntryBytes] = {};
  build_name_table(bank.bytes.data(), table);
  std::array<std::string, kNameCount> names;
  for (int i = 0; i < kNameCount; ++i) names[i].assign(table[i], kNameChars);
  return names;
}

std::string address_text(int address) {
  char text[12];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X", (address >> 14) & 0x7F, (address >> 7) & 0x7F, address & 0x7F);
  return text;
}

}  // namespace syxbox::formats
