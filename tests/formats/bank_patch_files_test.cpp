// .d50 and .vce read and written as byte vectors, and patches placed in and taken out of
// a bank, against files and placements built in the test.
#include <gtest/gtest.h>

#include "formats/bank_fixture.h"
#include "formats/formats.h"

namespace {

using namespace formats_test;
namespace fm = syxbox::formats;

TEST(FormatOf, GoesByTheExtensionInAnyCase) {
  struct {
    const char* name;
    fm::Format f;
  } cases[] = {
      {"a.d50", fm::Format::D50},   {"DIR.X/B.D50", fm::Format::D50},   {"p.Vce", fm::Format::Vce},
      {"x.syx", fm::Format::Syx},   {"x.SYX", fm::Format::Syx},         {"x.mid", fm::Format::Unknown},
      {"syx", fm::Format::Unknown}, {"x.syx.bak", fm::Format::Unknown},
  };
  for (auto& c : cases) EXPECT_EQ(c.f, fm::format_of(c.name)) << c.name;
}

TEST(D50File, ReadsAndWritesBackByteForByte) {
  const Bytes file = d50_file(known_area(1));
  const fm::Contents c = fm::read_d50(file);
  ASSERT_TRUE(c.has_bank) << c.error;
  EXPECT_EQ(file, fm::write_d50(c.bank));
  EXPECT_EQ(35368u + 2, file.size());
  // Slot 135 as a dump stores it: FFh at 131, F7h at 132.
  EXPECT_EQ(0xFF, c.bank.bytes[135 * 260 + 131]);
  EXPECT_EQ(0xF7, c.bank.bytes[135 * 260 + 132]);
}

TEST(D50File, AFileThatIsNoBankIsRefusedWithTheRecordAtFault) {
  const Bytes good = d50_file(known_area(2));
  Bytes wrong_address = good;
  wrong_address[261 * 3] = 0x03;  // record 3's first address byte
  Bytes high_byte = good;
  high_byte[261 * 10 + 50] = 0x80;
  // One data byte of record 20 lost.
  Bytes short_record(good.begin(), good.begin() + 261 * 20 + 9);
  short_record.insert(short_record.end(), good.begin() + 261 * 20 + 10, good.end());
  const Bytes last_records_missing(good.begin(), good.end() - 2);  // records 136, 137 are not needed
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  };
  const Case cases[] = {
      {"wrong address", wrong_address, "not a D-50 bank: record 3: wrong address"},
      {"80h in the data", high_byte, "not a D-50 bank: record 10: a byte of 80h or above"},
      {"a data byte lost", short_record, "not a D-50 bank: record 20: wrong length"},
      {"cut after 100 records", Bytes(good.begin(), good.begin() + 261 * 100),
       "not a whole bank: the file ends after 100 of 136 bank records"},
      {"empty", {}, "not a whole bank: the file ends after 0 of 136 bank records"},
      {"a patch file", vce_file(patch_bytes(known_area(2), 0)),
       "not a whole bank: the file ends after 2 of 136 bank records"},
  };
  for (const Case& c : cases) {
    const fm::Contents got = fm::read_d50(c.file);
    EXPECT_FALSE(got.has_bank) << c.what;
    EXPECT_EQ(c.error, got.error) << c.what;
  }
  EXPECT_TRUE(fm::read_d50(last_records_missing).has_bank);
}

// Bytes after the records: a few (a newline, padding to a block, spare records that carry
// something) are taken and counted; past 4096 the file is refused, whatever the bytes.
TEST(TrailingBytes, AFewAfterTheRecordsAreToldAndMoreRefuseTheFile) {
  const Bytes bank = d50_file(known_area(3));
  const Bytes patch = vce_file(patch_bytes(known_area(3), 4));
  auto plus = [](Bytes f, size_t n, uint8_t fill) {
    f.insert(f.end(), n, fill);
    return f;
  };
  Bytes spare_with_content(bank.begin(), bank.end() - 2);  // records 0-135
  for (int r = 0; r < 2; ++r) {
    spare_with_content.insert(spare_with_content.end(), 260, 0x11);
    spare_with_content.push_back(0xF7);
  }
  Bytes long_spare(bank.begin(), bank.end() - 2);
  long_spare.insert(long_spare.end(), 300, 0x11);  // longer than a slot: no spare record
  long_spare.push_back(0xF7);
  struct Case {
    const char* what;
    Bytes file;
    bool bank;
    long long trailing;
    std::string error;
  };
  const Case cases[] = {
      {"a bank as written", bank, true, 0, ""},
      {"a bank and a newline", plus(bank, 1, '\n'), true, 1, ""},
      {"a bank padded to 128 bytes with 1Ah", plus(bank, 128 - bank.size() % 128, 0x1A), true, 86, ""},
      {"a bank and 4096 zeros", plus(bank, 4096, 0), true, 4096, ""},
      {"a bank and 4097 zeros", plus(bank, 4097, 0), true, 4097,
       "not a bank file: 4097 bytes after its records (4096 at most)"},
      {"a bank and 5000 F7h", plus(bank, 5000, 0xF7), true, 5000,
       "not a bank file: 5000 bytes after its records (4096 at most)"},
      {"spare records of a slot's length", spare_with_content, true, 0, ""},
      {"a spare record longer than a slot", long_spare, true, 301, ""},
      {"a patch and a newline", plus(patch, 1, '\n'), false, 1, ""},
      {"a patch and 4097 zeros", plus(patch, 4097, 0), false, 4097,
       "not a patch file: 4097 bytes after its records (4096 at most)"},
  };
  for (const Case& c : cases) {
    const fm::Contents got = c.bank ? fm::read_d50(c.file) : fm::read_vce(c.file);
    EXPECT_EQ(c.error.empty(), c.bank ? got.has_bank : got.has_patch) << c.what << ": " << got.error;
    EXPECT_EQ(c.error, got.error) << c.what;
    EXPECT_EQ(c.trailing, got.trailing_bytes) << c.what;
  }
  // The limit of what is read at all leaves room for a whole bank and the margin.
  EXPECT_GE(fm::file_limit(fm::Format::D50), static_cast<long long>(bank.size()) + fm::kTrailingMargin);
  EXPECT_GE(fm::file_limit(fm::Format::Vce), static_cast<long long>(patch.size()) + fm::kTrailingMargin);
}

TEST(VceFile, ReadsAndWritesBackByteForByte) {
  const Bytes file = vce_file(patch_bytes(known_area(3), 4));
  const fm::Contents c = fm::read_vce(file);
  ASSERT_TRUE(c.has_patch) << c.error;
  EXPECT_EQ(458u, file.size());
  EXPECT_EQ(file, fm::write_vce(c.patch));
}

TEST(VceFile, AFileThatIsNoPatchIsRefusedWithTheRecordAtFault) {
  const Bytes good = vce_file(patch_bytes(known_area(3), 4));
  Bytes bad_sum = good;
  bad_sum[456] ^= 0x01;  // record 1's checksum
  Bytes bad_address = good;
  bad_address[262] = 0x03;
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  };
  const Case cases[] = {
      {"checksum", bad_sum, "not a D-50 patch: record 1: wrong checksum"},
      {"address", bad_address, "not a D-50 patch: record 1: wrong address"},
      {"cut short", Bytes(good.begin(), good.begin() + 300), "not a whole patch: the file ends inside patch record 1"},
      {"a bank file", d50_file(known_area(3)), "not a D-50 patch: record 0: wrong length"},
  };
  for (const Case& c : cases) {
    const fm::Contents got = fm::read_vce(c.file);
    EXPECT_FALSE(got.has_patch) << c.what;
    EXPECT_EQ(c.error, got.error) << c.what;
  }
}

TEST(PatchPlacement, PatchesComeOutAndGoInByTheStreamRule) {
  const Bytes area = known_area(4);
  fm::BankImage bank = fm::read_d50(d50_file(area)).bank;
  for (int p : {0, 1, 5, 62, 63}) {
    const fm::PatchData got = fm::patch_of(bank, p);
    EXPECT_EQ(patch_bytes(area, p), Bytes(got.begin(), got.end())) << "patch " << p;
  }
  // Patch 13 of another bank put in place of patch 6: exactly those 448 stream bytes change.
  const Bytes other = known_area(9);
  const fm::PatchData incoming = fm::patch_of(fm::read_d50(d50_file(other)).bank, 13);
  fm::put_patch(bank, 6, incoming);
  Bytes expected_area = area;
  std::copy(other.begin() + 13 * kPatchLen, other.begin() + 14 * kPatchLen, expected_area.begin() + 6 * kPatchLen);
  EXPECT_TRUE(bank == fm::read_d50(d50_file(expected_area)).bank);
  EXPECT_EQ(known_name(9, 13), fm::patch_names(bank)[6]);
  EXPECT_EQ(known_name(4, 7), fm::patch_names(bank)[7]);
}

TEST(PatchPlacement, RecordsOfAPatchAreThoseOfAGet) {
  const Bytes patch = patch_bytes(known_area(5), 40);
  fm::PatchData data;
  std::copy(patch.begin(), patch.end(), data.begin());
  const fm::PatchRecords records = fm::records_of(data);
  EXPECT_EQ(vce_file(patch), fm::write_vce(records));
  EXPECT_EQ(data, fm::patch_of(records));
  EXPECT_EQ(known_name(5, 40), fm::patch_name(data));
}

TEST(AddressText, ShowsTheThreeSevenBitBytes) {
  EXPECT_EQ("02-00-00", fm::address_text(0x8000));
  EXPECT_EQ("04-0E-7F", fm::address_text(0x8000 + 34687));
  EXPECT_EQ("00-03-3F", fm::address_text(447));
}

}  // namespace
