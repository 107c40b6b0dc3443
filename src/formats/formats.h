// Bank and patch files as byte vectors: .d50 and .vce as the disk menu writes them, and
// standard SysEx dumps (.syx). Every reader judges what it took by the record checks, so
// a file is taken or refused the same way on every path; writers take only what a reader
// (or a dump) would have accepted.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "d50/instrument.h"

namespace syxbox::formats {

using Bytes = std::vector<uint8_t>;
// A file's bytes wherever they are held: a Bytes, or a loader's fixed buffer.
using ByteView = std::span<const uint8_t>;

// 136 slots as a dump stores them: address, data, FFh, F7h where it fits; the rest zero.
struct BankImage {
  std::array<uint8_t, d50::kBankImageBytes> bytes{};
  bool operator==(const BankImage&) const = default;
};
// The two records of rx_patch: address, data, checksum, F7h (read from a .vce, one more
// F7h, as the disk loader stores it); the rest zero.
struct PatchRecords {
  uint8_t records[2][d50::kPartRecordBytes]{};
  bool operator==(const PatchRecords&) const = default;
};
// One patch's 448 bytes, in patch_rows order.
using PatchData = std::array<uint8_t, d50::kPatchBytes>;

// A format of bank and patch files, known by its extension. The built-in formats keep
// their numbers; a registered one takes the next.
struct Format {
  int id = 0;
  static const Format Unknown, D50, Vce, Syx;
  constexpr bool operator==(const Format&) const = default;
};
inline constexpr Format Format::Unknown{0};
inline constexpr Format Format::D50{1};
inline constexpr Format Format::Vce{2};
inline constexpr Format Format::Syx{3};

// A .d50 or .vce may have bytes after its records: a newline, padding to a block, spare
// records that carry something. Up to this many are taken and told (padding to a 4 KB
// disk block stays within it); past them the file is no bank or patch file.
constexpr long long kTrailingMargin = 4096;
// A .syx may hold several banks one after another (the library takes each): room for this
// many of 36,048 bytes.
constexpr long long kSyxBanks = 100;
// The most bytes a file of a built-in format can hold: its largest whole content and the
// margin (every record as long as its slot, two spare records). A longer file is refused
// unread, so nothing larger is ever read.
constexpr long long kD50FileLimit = (d50::kSlotCount + 2) * (d50::kSlotBytes + 1) + kTrailingMargin;
constexpr long long kVceFileLimit = 2 * (d50::kPartRecordBytes + 1) + kTrailingMargin;
constexpr long long kSyxFileLimit = kSyxBanks * (d50::kSlotCount * 10 + d50::kSlotCount * 256 - 128) + kTrailingMargin;
// The largest file of any format: the loaders' buffer. No format may be registered with more.
constexpr long long kLargestFile = kSyxFileLimit;

struct Contents;
struct FormatEntry {
  std::string extension;  // with its dot, in lower case: ".d50"
  bool holds_bank = false;
  bool holds_patch = false;
  long long limit = 0;  // file_limit(); at most kLargestFile
  // A file of F7h records (.d50, .vce): bytes past its records are counted and told.
  bool records = false;
  Contents (*read)(ByteView file) = nullptr;
  // Null for what the format does not hold.
  Bytes (*write_bank)(const BankImage& bank) = nullptr;
  Bytes (*write_patch)(const PatchRecords& patch) = nullptr;
};

// Adds a format after the built-in ones; Unknown when its extension is taken or empty, it
// has no reader, holds nothing, lacks a writer for what it holds or is larger than
// kLargestFile.
Format register_format(const FormatEntry& entry);
// Every format, in order: the built-in .d50, .vce, .syx, then those registered.
std::vector<Format> all_formats();
// The entry of a known format; null for Unknown.
const FormatEntry* entry_of(Format format);
// By the extension, in any case: ".d50", ".vce", ".syx".
Format format_of(std::string_view file_name);
const char* format_name(Format format);
long long file_limit(Format format);
bool holds_bank(Format format);
bool holds_patch(Format format);
// The extensions of the formats that hold a bank (or a patch), or of all, as a user reads
// them: ".d50 or .syx", ".d50, .vce or .syx".
enum class Holding { Any, Bank, Patch };
std::string extensions_text(Holding holding);
// "*.d50", "*.syx": the search patterns of the formats that hold a bank (or a patch), in
// the registry's order.
std::vector<std::string> file_patterns(Holding holding);
// The format's file of a bank or a patch; empty when it holds no such thing.
Bytes write_bank(Format format, const BankImage& bank);
Bytes write_patch(Format format, const PatchRecords& patch);

// What a .syx held besides the data it gave.
struct SyxTally {
  int data_messages = 0;       // DT1 and DAT messages of the D-50 taken
  int bad_checksums = 0;       // of those, with a checksum that does not match (not taken)
  int first_bad_address = -1;  // address value of the first of them
  int foreign_messages = 0;    // another maker's or model's
  int other_messages = 0;      // the D-50's, carrying no data (a request, an acknowledge)
  int outside_bytes = 0;       // data bytes at addresses outside the bank and temporary areas
  int cut_messages = 0;        // ended by a status byte or the end of the file before F7h
  int stray_bytes = 0;         // outside any message
  int realtime_bytes = 0;      // F8h-FFh, anywhere
};

// What a file gave: a bank, a patch or both (a .syx may hold both areas), or why nothing.
struct Contents {
  bool has_bank = false;
  bool has_patch = false;
  BankImage bank;
  PatchRecords patch;
  std::string error;             // one line, when neither was given
  bool cut_short = false;        // a .d50 or .vce that ends inside its records
  long long trailing_bytes = 0;  // a .d50 or .vce of good records: the bytes after them
  SyxTally syx;                  // for a .syx
  // Every different whole bank and patch of a .syx, in file order. A file holding more than
  // one of a kind gives neither (the error says "holds 2 banks"); an importer may take each.
  std::vector<BankImage> banks;
  std::vector<PatchRecords> patches;
};

Contents read_d50(ByteView file);
Contents read_vce(ByteView file);
Contents read_syx(ByteView file);
// By format; Unknown gives an error. `file_size`, when more than the view holds, is the
// size of a file of which only the first file_limit() + 1 bytes were read: it is refused,
// with the bytes after its records counted when they are why.
Contents read_as(Format format, ByteView file, long long file_size = -1);

Bytes write_d50(const BankImage& bank);
Bytes write_vce(const PatchRecords& patch);
// The bank area as 136 DT1 messages from 02-00-00 (256 data bytes each, 128 in the last).
Bytes write_syx(const BankImage& bank);
// The temporary area as two DT1 messages, 256 bytes at 00-00-00 and 192 at 00-02-00.
Bytes write_syx(const PatchRecords& patch);

// The F7h records of .d50 and .vce, taken into an image or a pair of records in place, for
// the readers above and for the disk loaders, which judge what they took apart. Each
// record fills its slot (a longer one is cut at the slot's end), then F7h where it still
// fits, and for a patch record one more; the bytes past that are left as they were. Each
// gives the number of slot records (0-136) or patch records (0-2) whole in the file: a
// file that ends inside a record gives fewer.
int take_bank_records(ByteView file, uint8_t* image);
int take_patch_records(ByteView file, uint8_t (*records)[d50::kPartRecordBytes]);
// The bytes of a whole .d50 or .vce after its records (a .d50's two spare records, each
// no longer than a slot, are records; whatever follows them is not).
long long bank_file_trailing(ByteView file);
long long patch_file_trailing(ByteView file);
// Each slot or record up to its first F7h (all of it when there is none), then F7h; a
// bank's two spare records after the 136.
void put_bank_records(Bytes& out, const uint8_t* image);
void put_patch_records(Bytes& out, const uint8_t (*records)[d50::kPartRecordBytes]);

// Patches in a bank, by the placement rule; n is 0-63.
PatchData patch_of(const BankImage& bank, int n);
void put_patch(BankImage& bank, int n, const PatchData& patch);
PatchData patch_of(const PatchRecords& patch);
// How many stored values lie above their parameter's maximum, damage no checksum shows:
// in one patch, and in the 64 patches of a bank image (kBankImageBytes).
int count_past_range(const PatchData& patch);
int count_past_range_in_bank(const uint8_t* image);
// Records with the area's addresses and fresh checksums.
PatchRecords records_of(const PatchData& patch);

// The 18-character decoded name of a patch, and the 64 of a bank.
std::string patch_name(const PatchData& patch);
std::array<std::string, d50::kPatchCount> patch_names(const BankImage& bank);

// "02-0B-00": an address value as its three 7-bit bytes.
std::string address_text(int address);

}  // namespace syxbox::formats
