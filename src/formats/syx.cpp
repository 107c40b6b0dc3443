// .syx: the D-50's data messages (DT1 or DAT) in any chunking, assembled by address.
#include <algorithm>

#include "bank/record_check.h"
#include "formats/formats.h"

namespace syxbox::formats {

namespace {

constexpr uint8_t kRoland = d50::kRoland;
constexpr uint8_t kModelD50 = d50::kModel;
constexpr int kHeaderBytes = 4;  // maker, device, model, command (after F0h)
constexpr int kAddressBytes = d50::kAddressBytes;
constexpr int kBankAreaStart = d50::kBankArea;
constexpr int kBankAreaBytes = d50::kBankAreaBytes;
constexpr int kTempAreaBytes = kPatchBytes;  // 00-00-00 on

// One area being filled from messages, byte by byte, with what was covered. Once the area
// is whole, the next byte for it begins another copy of it: a file may hold several banks
// (or patches) one after the other. A byte given again with other bytes in the same copy is
// a conflict; given again the same, it is nothing.
template <int N>
struct Area {
  std::array<uint8_t, N> data{};
  std::array<bool, N> covered{};
  int count = 0;
  std::vector<std::array<uint8_t, N>> whole;  // each different whole copy, in file order
  int conflict = -1;                          // the first offset given twice with other bytes
  void put(int at, uint8_t b) {
    if (count == N) keep_whole();
    if (covered[at]) {
      if (data[at] != b && conflict < 0) conflict = at;
      return;
    }
    data[at] = b;
    covered[at] = true;
    ++count;
  }
  void keep_whole() {
    if (std::find(whole.begin(), whole.end(), data) == whole.end()) whole.push_back(data);
    covered.fill(false);
    count = 0;
  }
  // After the last message: a whole copy kept; a part of one after whole copies is a
  // conflict where it differs from the last of them, and nothing where it repeats it.
  void finish() {
    if (count == N) keep_whole();
    if (count == 0 || whole.empty()) return;
    for (int at = 0; at < N && conflict < 0; ++at)
      if (covered[at] && data[at] != whole.back()[at]) conflict = at;
    covered.fill(false);
    count = 0;
  }
  // "02-0B-00 to 02-0C-7F": the first run not covered, in addresses from `start`.
  std::string first_gap(int start) const {
    int from = 0;
    while (covered[from]) ++from;
    int to = from;
    while (to + 1 < N && !covered[to + 1]) ++to;
    return address_text(start + from) + (to > from ? " to " + address_text(start + to) : std::string());
  }
};

struct Assembly {
  Area<kBankAreaBytes> bank;
  Area<kTempAreaBytes> temp;
};

void take_message(const Bytes& body, Assembly& a, SyxTally& t) {
  if (body.size() < kHeaderBytes || body[0] != kRoland || body[2] != kModelD50) {
    ++t.foreign_messages;
    return;
  }
  if (body[3] != d50::kDT1 && body[3] != d50::kDAT) {
    ++t.other_messages;
    return;
  }
  const int payload = static_cast<int>(body.size()) - kHeaderBytes;  // address, data, checksum
  if (payload < kAddressBytes + 1) {
    ++t.cut_messages;
    return;
  }
  const uint8_t* run = body.data() + kHeaderBytes;
  const int data_bytes = payload - kAddressBytes - 1;
  const int address = static_cast<int>(d50::address(run[0], run[1], run[2]));
  ++t.data_messages;
  if (d50::checksum(run, payload - 1) != run[payload - 1]) {
    if (t.bad_checksums++ == 0) t.first_bad_address = address;
    return;
  }
  for (int k = 0; k < data_bytes; ++k) {
    const int at = address + k;
    const uint8_t b = run[kAddressBytes + k];
    if (at >= kBankAreaStart && at < kBankAreaStart + kBankAreaBytes) a.bank.put(at - kBankAreaStart, b);
    else if (at < kTempAreaBytes) a.temp.put(at, b);
    else ++t.outside_bytes;
  }
}

void scan(ByteView file, Assembly& a, SyxTally& t) {
  Bytes body;
  size_t i = 0;
  while (i < file.size()) {
    const uint8_t b = file[i++];
    if (b >= 0xF8) {
      ++t.realtime_bytes;
      continue;
    }
    if (b != d50::kSysexStart) {
      ++t.stray_bytes;
      continue;
    }
    body.clear();
    bool ended = false;
    while (i < file.size()) {
      const uint8_t c = file[i];
      if (c >= 0xF8) {
        ++t.realtime_bytes;
        ++i;
        continue;
      }
      if (c & 0x80) {  // F7h ends the message; any other status byte cuts it and is read anew
        if (c == d50::kSysexEnd) {
          ended = true;
          ++i;
        }
        break;
      }
      body.push_back(c);
      ++i;
    }
    if (ended) take_message(body, a, t);
    else ++t.cut_messages;
  }
}

BankImage bank_of(const uint8_t* area) {
  BankImage bank;
  d50::image_of_area(area, bank.bytes.data());
  return bank;
}

void append_dt1(Bytes& out, const uint8_t* run, int count) {
  out.reserve(out.size() + 5 + count + 2);
  out.insert(out.end(), {d50::kSysexStart, kRoland, d50::kDevice, kModelD50, d50::kDT1});
  out.insert(out.end(), run, run + count);
  out.push_back(d50::checksum(run, count));
  out.push_back(d50::kSysexEnd);
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Contents read_syx(ByteView file) {
  Contents c;
  Assembly a;
  scan(file, a, c.syx);
  if (c.syx.bad_checksums > 0) {
    c.error = "wrong checksum in " + plural(c.syx.bad_checksums, "message", "messages") + ", the first at " +
              address_text(c.syx.first_bad_address);
    return c;
  }
  a.bank.finish();
  a.temp.finish();
  if (a.bank.conflict >= 0 || a.temp.conflict >= 0) {
    const int at = a.bank.conflict >= 0 ? kBankAreaStart + a.bank.conflict : a.temp.conflict;
    c.error = "address " + address_text(at) + " given twice, with other data";
    return c;
  }
  for (const auto& area : a.bank.whole) {
    BankImage bank = bank_of(area.data());
    if (check_bank_image(bank.bytes.data()) < 0) c.banks.push_back(bank);
  }
  for (const auto& area : a.temp.whole) {
    PatchData p;
    std::copy(area.begin(), area.end(), p.begin());
    const PatchRecords patch = records_of(p);
    if (check_patch_records(patch.records) < 0) c.patches.push_back(patch);
  }
  if (c.banks.size() > 1 || c.patches.size() > 1) {
    // Which one was meant is not for the reader to guess: each is given, none taken.
    c.error = "holds " + (c.banks.size() > 1 ? plural(c.banks.size(), "bank", "banks")
                                             : plural(c.patches.size(), "patch", "patches"));
    if (c.banks.size() > 1 && c.patches.size() > 1) c.error += " and " + plural(c.patches.size(), "patch", "patches");
    return c;
  }
  c.has_bank = c.banks.size() == 1;
  c.has_patch = c.patches.size() == 1;
  if (c.has_bank) c.bank = c.banks[0];
  if (c.has_patch) c.patch = c.patches[0];
  if (c.has_bank || c.has_patch) return c;
  if (!a.bank.whole.empty() || !a.temp.whole.empty())
    c.error = !a.bank.whole.empty() ? "not a D-50 bank: the bank area holds what the synthesizer would not store"
                                    : "not a D-50 patch: the temporary area holds what the synthesizer would not store";
  else if (a.bank.count > 0)
    c.error = "not a whole bank: " + std::to_string(kBankAreaBytes - a.bank.count) + " of 34688 bytes missing, " +
              a.bank.first_gap(kBankAreaStart) + " first";
  else if (a.temp.count > 0)
    c.error = "not a whole patch: " + std::to_string(kTempAreaBytes - a.temp.count) + " of 448 bytes missing, " +
              a.temp.first_gap(0) + " first";
  else c.error = "no D-50 bank or patch data in it";
  return c;
}

Bytes write_syx(const BankImage& bank) {
  Bytes out;
  for (int j = 0; j < kSlotCount; ++j)
    append_dt1(out, bank.bytes.data() + j * kSlotBytes, kAddressBytes + slot_data_bytes(j));
  return out;
}

Bytes write_syx(const PatchRecords& patch) {
  Bytes out;
  append_dt1(out, patch.records[0], kAddressBytes + kPart1DataBytes);
  append_dt1(out, patch.records[1], kAddressBytes + kPart2DataBytes);
  return out;
}

}  // namespace syxbox::formats
