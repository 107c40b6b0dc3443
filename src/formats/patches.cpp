#include <cctype>
#include <cstdio>

#include "bank/bank_image.h"
#include "bank/record_check.h"
#include "d50/parameters.h"
#include "exchange/sysex.h"
#include "formats/formats.h"
#include "formats/records.h"

namespace syxbox::formats {

Format format_of(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return Format::Unknown;
  std::string ext;
  for (char c : file_name.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "d50") return Format::D50;
  if (ext == "vce") return Format::Vce;
  if (ext == "syx") return Format::Syx;
  return Format::Unknown;
}

const char* format_name(Format format) {
  switch (format) {
    case Format::D50: return ".d50";
    case Format::Vce: return ".vce";
    case Format::Syx: return ".syx";
    case Format::Unknown: break;
  }
  return "unknown";
}

Contents read_as(Format format, ByteView file, long long file_size) {
  Contents c;
  switch (format) {
    case Format::D50: c = read_d50(file); break;
    case Format::Vce: c = read_vce(file); break;
    case Format::Syx: c = read_syx(file); break;
    case Format::Unknown: c.error = "not a .d50, .vce or .syx file"; return c;
  }
  const long long more = file_size - static_cast<long long>(file.size());
  if (more <= 0) return c;
  const bool records_whole = c.has_bank || c.has_patch || c.trailing_bytes > kTrailingMargin;
  if (format != Format::Syx && records_whole) {
    c.trailing_bytes += more;
    c.error = trailing_refusal(format == Format::D50 ? "bank" : "patch", c.trailing_bytes);
  } else {
    c = Contents{};
    c.error = std::string("larger than a ") + format_name(format) + " file can be (" +
              std::to_string(file_limit(format)) + " bytes)";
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
    rec[3 + n] = static_cast<uint8_t>(sysex_checksum(rec, 3 + n));
    rec[4 + n] = kSysexEnd;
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
