// .syx: the D-50's data messages (DT1 or DAT) in any chunking, assembled by address.
#include "bank/record_check.h"
#include "exchange/sysex.h"
#include "formats/formats.h"

namespace syxbox::formats {

namespace {

constexpr uint8_t kRoland = d50::kRoland;
constexpr uint8_t kModelD50 = d50::kModel;
constexpr int kHeaderBytes = 4;  // maker, device, model, command (after F0h)
constexpr int kAddressBytes = 3;
constexpr int kBankAreaStart = d50::kBankArea;
constexpr int kBankAreaBytes = d50::kBankAreaBytes;
constexpr int kTempAreaBytes = kPatchBytes;  // 00-00-00 on

// One area being filled from messages, byte by byte, with what was covered.
template <int N>
struct Area {
  std::array<uint8_t, N> data{};
  std::array<bool, N> covered{};
  int count = 0;
  void put(int at, uint8_t b) {
    data[at] = b;
    if (!covered[at]) ++count;
    covered[at] = true;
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
  if (body[3] != kCommandDt1 && body[3] != kCommandDat) {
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
  if (sysex_checksum(run, payload - 1) != run[payload - 1]) {
    if (t.bad_checksums++ == 0) t.first_bad_address = address;
    return;
  }
  for (int k = 0; k < data_bytes; ++k) {
    const int at = address + k;
    const uint8_t b = run[kAddressBytes + k];
    if (at >= kBankAreaStart && at < kBankAreaStart + kBankAreaBytes)
      a.bank.put(at - kBankAreaStart, b);
    else if (at < kTempAreaBytes)
      a.temp.put(at, b);
    else
      ++t.outside_bytes;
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
    if (b != kSysexStart) {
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
        if (c == kSysexEnd) {
          ended = true;
          ++i;
        }
        break;
      }
      body.push_back(c);
      ++i;
    }
    if (ended)
      take_message(body, a, t);
    else
      ++t.cut_messages;
  }
}

BankImage bank_of(const Area<kBankAreaBytes>& area) {
  BankImage bank;
  for (int j = 0; j < kSlotCount; ++j) {
    uint8_t* slot = bank.bytes.data() + j * kSlotBytes;
    const int n = slot_data_bytes(j);
    slot_address(j, slot);
    for (int k = 0; k < n; ++k) slot[kAddressBytes + k] = area.data[j * kFullPacketBytes + k];
    slot[kAddressBytes + n] = kListEnd;
    if (kAddressBytes + n + 1 < kSlotBytes) slot[kAddressBytes + n + 1] = kSysexEnd;
  }
  return bank;
}

void append_dt1(Bytes& out, const uint8_t* run, int count) {
  out.insert(out.end(), {kSysexStart, kRoland, d50::kDevice, kModelD50, kCommandDt1});
  out.insert(out.end(), run, run + count);
  out.push_back(static_cast<uint8_t>(sysex_checksum(run, count)));
  out.push_back(kSysexEnd);
}

}  // namespace

Contents read_syx(ByteView file) {
  Contents c;
  Assembly a;
  scan(file, a, c.syx);
  if (c.syx.bad_checksums > 0) {
    c.error = "wrong checksum in " + std::to_string(c.syx.bad_checksums) + " message" +
              (c.syx.bad_checksums > 1 ? "s" : "") + ", the first at " + address_text(c.syx.first_bad_address);
    return c;
  }
  if (a.bank.count == kBankAreaBytes) {
    c.bank = bank_of(a.bank);
    c.has_bank = check_bank_image(c.bank.bytes.data()) < 0;
  }
  if (a.temp.count == kTempAreaBytes) {
    PatchData p;
    std::copy(a.temp.data.begin(), a.temp.data.end(), p.begin());
    c.patch = records_of(p);
    c.has_patch = check_patch_records(c.patch.records) < 0;
  }
  if (c.has_bank || c.has_patch) return c;
  if (a.bank.count > 0)
    c.error = "not a whole bank: " + std::to_string(kBankAreaBytes - a.bank.count) + " of 34688 bytes missing, " +
              a.bank.first_gap(kBankAreaStart) + " first";
  else if (a.temp.count > 0)
    c.error = "not a whole patch: " + std::to_string(kTempAreaBytes - a.temp.count) + " of 448 bytes missing, " +
              a.temp.first_gap(0) + " first";
  else
    c.error = "no D-50 bank or patch data in it";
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
