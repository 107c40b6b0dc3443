// .syx export and import against files built byte by byte in the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/bank_fixture.h"
#include "formats/formats.h"
#include "rig/messages.h"

namespace {

using namespace formats_test;
namespace fm = syxbox::formats;

fm::BankImage bank_from_d50(const Bytes& area) {
  const fm::Contents c = fm::read_d50(d50_file(area));
  EXPECT_TRUE(c.has_bank) << c.error;
  return c.bank;
}

TEST(SyxExport, ABankIs136Dt1MessagesOfTheBankAreaIn36048Bytes) {
  const Bytes area = known_area(1);
  const Bytes syx = fm::write_syx(bank_from_d50(area));
  EXPECT_EQ(36048u, syx.size());
  EXPECT_EQ(bank_syx(area), syx);
  // The last message by hand: 04-0E-00, 128 bytes.
  const Bytes last(syx.end() - 138, syx.end());
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x12, 0x04, 0x0E, 0x00}), Bytes(last.begin(), last.begin() + 8));
  EXPECT_EQ(0xF7, last.back());
}

TEST(SyxExport, APatchIsTwoDt1MessagesOfTheTemporaryArea) {
  const Bytes patch = patch_bytes(known_area(2), 9);
  const fm::Contents v = fm::read_vce(vce_file(patch));
  ASSERT_TRUE(v.has_patch) << v.error;
  Bytes expected = data_message(0x12, 0, patch.data(), 256);
  const Bytes part2 = data_message(0x12, 256, patch.data() + 256, 192);
  expected.insert(expected.end(), part2.begin(), part2.end());
  EXPECT_EQ(expected, fm::write_syx(v.patch));
  EXPECT_EQ(468u, expected.size());
}

// Whatever the chunking, order or command, the same bank comes out.
TEST(SyxImport, ABankIsAssembledByAddressWhateverItsChunking) {
  const Bytes area = known_area(3);
  const fm::BankImage expected = bank_from_d50(area);
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes reversed;
  for (int j = 135; j >= 0; --j) {
    const Bytes m = data_message(0x12, 0x8000 + 256u * j, area.data() + 256 * j, j == 135 ? 128 : 256);
    reversed.insert(reversed.end(), m.begin(), m.end());
  }
  const Case cases[] = {
      {"DT1 of 256", bank_syx(area)},
      {"DAT of 256, as a handshake dump sends them", bank_syx(area, 256, 0x42)},
      {"DT1 of 100, across packet boundaries", bank_syx(area, 100)},
      {"one DT1 of the whole area", bank_syx(area, kAreaBytes)},
      {"last packet first", reversed},
  };
  for (const Case& c : cases) {
    const fm::Contents got = fm::read_syx(c.file);
    EXPECT_TRUE(got.has_bank) << c.what << ": " << got.error;
    EXPECT_FALSE(got.has_patch) << c.what;
    EXPECT_TRUE(got.bank == expected) << c.what;
    EXPECT_EQ(fm::patch_names(expected), fm::patch_names(got.bank)) << c.what;
  }
}

TEST(SyxImport, StrayBytesForeignMessagesAndRealTimeBytesAreSkippedAndCounted) {
  const Bytes area = known_area(4);
  Bytes file = {0x00, 0x7F, 0xF7};                                       // 3 stray bytes
  const Bytes other_maker = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};        // another maker
  const Bytes other_model = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x01, 0xF7};  // another model of the maker
  for (const Bytes* m : {&other_maker, &other_model, &msg::kRq1}) file.insert(file.end(), m->begin(), m->end());
  Bytes data = bank_syx(area);
  // Clock and active sensing inside the first data message and between two of them.
  data.insert(data.begin() + 100, 0xF8);
  data.insert(data.begin() + 266 + 1, 0xFE);
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(0x90);  // a note-on's status byte after the last message
  const fm::Contents c = fm::read_syx(file);
  ASSERT_TRUE(c.has_bank) << c.error;
  EXPECT_TRUE(c.bank == bank_from_d50(area));
  EXPECT_EQ(136, c.syx.data_messages);
  EXPECT_EQ(2, c.syx.foreign_messages);
  EXPECT_EQ(1, c.syx.other_messages);
  EXPECT_EQ(2, c.syx.realtime_bytes);
  EXPECT_EQ(4, c.syx.stray_bytes);
  EXPECT_EQ(0, c.syx.cut_messages);
}

TEST(SyxImport, AFileThatGivesNoWholeBankOrPatchIsRefusedSayingWhatIsMissing) {
  const Bytes area = known_area(5);
  const Bytes whole = bank_syx(area);
  auto without_message = [&](int j) {
    Bytes f = whole;
    f.erase(f.begin() + 266 * j, f.begin() + 266 * (j + 1));
    return f;
  };
  Bytes bad_sum = whole;
  bad_sum[266 * 7 + 264] ^= 0x01;  // message 7's checksum
  Bytes cut = whole;
  cut[266 * 2 + 40] = 0xF1;                         // a status byte in message 2: the rest of it is lost
  const Bytes dry(whole.begin(), whole.end() - 1);  // the last message without its F7h
  const Bytes patch = patch_bytes(area, 0);
  const Bytes half_patch = data_message(0x12, 0, patch.data(), 256);
  Bytes byte_100_missing = data_message(0x12, 0, patch.data(), 100);
  const Bytes after_100 = data_message(0x12, 101, patch.data() + 101, 347);
  byte_100_missing.insert(byte_100_missing.end(), after_100.begin(), after_100.end());
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  };
  const Case cases[] = {
      {"packet 5 missing", without_message(5),
       "not a whole bank: 256 of 34688 bytes missing, 02-0A-00 to 02-0B-7F first"},
      {"a wrong checksum", bad_sum, "wrong checksum in 1 message, the first at 02-0E-00"},
      {"a message cut by a status byte", cut,
       "not a whole bank: 256 of 34688 bytes missing, 02-04-00 to 02-05-7F first"},
      {"the file ends inside the last message", dry,
       "not a whole bank: 128 of 34688 bytes missing, 04-0E-00 to 04-0E-7F first"},
      {"half a patch", half_patch, "not a whole patch: 192 of 448 bytes missing, 00-02-00 to 00-03-3F first"},
      {"one patch byte missing", byte_100_missing, "not a whole patch: 1 of 448 bytes missing, 00-00-64 first"},
      {"empty", {}, "no D-50 bank or patch data in it"},
      {"a .d50 taken for a .syx", d50_file(area), "no D-50 bank or patch data in it"},
  };
  for (const Case& c : cases) {
    const fm::Contents got = fm::read_syx(c.file);
    EXPECT_FALSE(got.has_bank || got.has_patch) << c.what;
    EXPECT_EQ(c.error, got.error) << c.what;
  }
  EXPECT_EQ(1, fm::read_syx(cut).syx.cut_messages);
  EXPECT_EQ(1, fm::read_syx(dry).syx.cut_messages);
}

TEST(SyxImport, APatchInAnyChunkingGivesTheRecordsOfAGet) {
  const Bytes patch = patch_bytes(known_area(6), 33);
  const fm::Contents vce = fm::read_vce(vce_file(patch));
  ASSERT_TRUE(vce.has_patch) << vce.error;
  for (size_t chunk : {448u, 256u, 64u, 7u}) {
    const fm::Contents got = fm::read_syx(chunked(patch, 0, chunk));
    EXPECT_TRUE(got.has_patch) << chunk << ": " << got.error;
    EXPECT_FALSE(got.has_bank);
    EXPECT_EQ(fm::write_vce(got.patch), vce_file(patch)) << chunk;  // the records up to their F7h
  }
}

TEST(SyxImport, DataOutsideBothAreasIsCountedNotTaken) {
  const Bytes area = known_area(7);
  Bytes file = bank_syx(area);
  const uint8_t system[4] = {1, 2, 3, 4};
  const Bytes m = data_message(0x12, 0x7000, system, 4);  // 01-60-00: neither area
  file.insert(file.end(), m.begin(), m.end());
  const fm::Contents c = fm::read_syx(file);
  EXPECT_TRUE(c.has_bank) << c.error;
  EXPECT_EQ(4, c.syx.outside_bytes);
}

// Files joined with cat: two different banks or patches are never merged into one; the
// same data given again is no conflict.
TEST(SyxImport, TwoBanksOrPatchesInOneFileAreEachGivenAndNoneTaken) {
  const Bytes a = known_area(11), b = known_area(12);
  auto joined = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes syx_a = bank_syx(a), syx_b = bank_syx(b);
  const Bytes b_start(syx_b.begin(), syx_b.begin() + 266 * 10);  // b's first ten messages
  const Bytes a_start(syx_a.begin(), syx_a.begin() + 266 * 10);
  Bytes a_one_patch_changed = a;
  a_one_patch_changed[448 * 5 + 9] ^= 0x01;  // patch 6, in packet 8
  const Bytes pa = patch_bytes(a, 1), pb = patch_bytes(b, 1);
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
    size_t banks, patches;
  };
  const Case cases[] = {
      {"two banks", joined({syx_a, syx_b}), "holds 2 banks", 2, 0},
      {"two banks alike but for one byte", joined({syx_a, bank_syx(a_one_patch_changed)}), "holds 2 banks", 2, 0},
      {"three banks, two of them the same", joined({syx_a, syx_b, syx_a}), "holds 2 banks", 2, 0},
      {"a bank and the start of another", joined({syx_a, b_start}), "address 02-00-00 given twice, with other data", 0,
       0},
      {"the start of a bank, then another bank", joined({b_start, syx_a}),
       "address 02-00-00 given twice, with other data", 0, 0},
      {"two patches", joined({chunked(pa, 0, 256), chunked(pb, 0, 256)}), "holds 2 patches", 0, 2},
      {"one part of a patch given twice",
       joined({chunked(pa, 0, 256), chunked(Bytes(pb.begin(), pb.begin() + 64), 0, 64)}),
       "address 00-00-00 given twice, with other data", 0, 0},
  };
  for (const Case& c : cases) {
    const fm::Contents got = fm::read_syx(c.file);
    EXPECT_FALSE(got.has_bank || got.has_patch) << c.what;
    EXPECT_EQ(c.error, got.error) << c.what;
    EXPECT_EQ(c.banks, got.banks.size()) << c.what;
    EXPECT_EQ(c.patches, got.patches.size()) << c.what;
  }
  const fm::Contents two = fm::read_syx(joined({syx_a, syx_b}));
  ASSERT_EQ(2u, two.banks.size());
  EXPECT_EQ(fm::write_syx(two.banks[0]), syx_a);
  EXPECT_EQ(fm::write_syx(two.banks[1]), syx_b);
  // The same data again, whole or in part, in any chunking: one bank.
  for (const Bytes& file : {joined({syx_a, syx_a}), joined({syx_a, a_start}), joined({a_start, syx_a}),
                            joined({syx_a, bank_syx(a, 100)})}) {
    const fm::Contents got = fm::read_syx(file);
    EXPECT_TRUE(got.has_bank) << got.error;
    EXPECT_EQ(fm::write_syx(got.bank), syx_a);
  }
}

}  // namespace
