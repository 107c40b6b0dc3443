// Where each patch and name lies among the packets, and the name character codes.
#include "bank/bank_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rig/rig.h"
#include "state/program_state.h"

namespace {

using namespace syxbox;

// Every slot byte tells its own place: (slot, byte) can be read back from what was copied.
uint16_t tag(int slot, int byte) { return static_cast<uint16_t>(slot * 260 + byte); }

// A bank whose byte values are cheap to check: slot s byte b holds a hash of (s, b).
uint8_t value_at(int slot, int byte) { return static_cast<uint8_t>((tag(slot, byte) * 37u + 11u) % 251u); }

void fill_bank(uint8_t* bank) {
  for (int s = 0; s < kSlotCount; ++s)
    for (int b = 0; b < kSlotBytes; ++b) bank[s * kSlotBytes + b] = value_at(s, b);
}

struct Piece {
  int slot, first, last;  // slot bytes, inclusive
};

// The placement table, piece by piece, for position q of a group of four.
std::vector<Piece> pieces(int patch) {
  const int g = patch / 4, q = patch % 4, s = 7 * g;
  switch (q) {
    case 0: return {{s, 3, 258}, {s + 1, 3, 194}};
    case 1: return {{s + 1, 195, 258}, {s + 2, 3, 258}, {s + 3, 3, 130}};
    case 2: return {{s + 3, 131, 258}, {s + 4, 3, 258}, {s + 5, 3, 66}};
    default: return {{s + 5, 67, 258}, {s + 6, 3, 258}};
  }
}

TEST(BankImageExtract, EveryPatchFollowsThePlacementTablePieceByPiece) {
  static uint8_t bank[kBankImageBytes];
  fill_bank(bank);
  for (int p = 0; p < 64; ++p) {
    std::memset(patch_rows, 0xEE, sizeof patch_rows);
    extract_patch(bank, p);
    int k = 0;
    for (const Piece& piece : pieces(p))
      for (int b = piece.first; b <= piece.last; ++b, ++k)
        ASSERT_EQ(patch_rows[k / 64][k % 64], value_at(piece.slot, b)) << "patch " << p << " byte " << k;
    ASSERT_EQ(k, 448) << p;
  }
}

TEST(BankImageExtract, NamedCornersOfPatchesZeroOneFiveAndSixtyThree) {
  static uint8_t bank[kBankImageBytes];
  fill_bank(bank);
  extract_patch(bank, 0);
  EXPECT_EQ(patch_rows[6][63], value_at(1, 194));
  EXPECT_EQ(patch_rows[4][0], value_at(1, 3));
  extract_patch(bank, 1);
  EXPECT_EQ(patch_rows[0][0], value_at(1, 195));
  EXPECT_EQ(patch_rows[0][63], value_at(1, 258));
  EXPECT_EQ(patch_rows[1][0], value_at(2, 3));
  extract_patch(bank, 5);
  EXPECT_EQ(patch_rows[0][0], value_at(8, 195));
  EXPECT_EQ(patch_rows[5][0], value_at(10, 3));
  EXPECT_EQ(patch_rows[6][63], value_at(10, 130));
  extract_patch(bank, 63);
  EXPECT_EQ(patch_rows[0][0], value_at(110, 67));
  EXPECT_EQ(patch_rows[3][0], value_at(111, 3));
  EXPECT_EQ(patch_rows[6][63], value_at(111, 258));
}

TEST(BankImageExtract, NumbersOutsideTheBankLeavePatchRowsAsTheyWere) {
  static uint8_t bank[kBankImageBytes];
  fill_bank(bank);
  for (int n : {64, 100, 255, -1}) {
    std::memset(patch_rows, 0x5A, sizeof patch_rows);
    extract_patch(bank, n);
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], 0x5A) << n;
  }
  // Taken as an 8-bit value: 256 is patch 0.
  extract_patch(bank, 256);
  EXPECT_EQ(patch_rows[0][0], value_at(0, 3));
}

TEST(BankImageExtract, SlotsPastThePatchesAndAddressBytesAreNeverRead) {
  static uint8_t bank[kBankImageBytes];
  static uint8_t poisoned[kBankImageBytes];
  fill_bank(bank);
  std::memcpy(poisoned, bank, sizeof bank);
  for (int s = 0; s < kSlotCount; ++s)
    for (int b = 0; b < kSlotBytes; ++b)
      if (s >= 112 || b < 3 || b > 258) poisoned[s * kSlotBytes + b] ^= 0x7F;
  uint8_t clean_rows[7][64];
  for (int p = 0; p < 64; ++p) {
    extract_patch(bank, p);
    std::memcpy(clean_rows, patch_rows, sizeof clean_rows);
    extract_patch(poisoned, p);
    ASSERT_EQ(std::memcmp(clean_rows, patch_rows, sizeof clean_rows), 0) << p;
  }
}

TEST(BankImageNames, EachNameComesFromItsSlotBytesDecoded) {
  static uint8_t bank[kBankImageBytes];
  std::memset(bank, 0, sizeof bank);
  struct Case {
    int patch, slot, first;
  };
  const Case cases[] = {{0, 1, 131}, {1, 3, 67}, {2, 5, 3}, {3, 6, 195}, {62, 110, 3}, {63, 111, 195}};
  for (const auto& c : cases)
    for (int i = 0; i < 18; ++i) bank[c.slot * kSlotBytes + c.first + i] = static_cast<uint8_t>(1 + (c.patch + i) % 26);
  std::memset(name_table, 0x7E, sizeof name_table);
  for (auto& entry : name_table) entry[18] = 0;
  build_name_table(bank, name_table);
  for (const auto& c : cases) {
    std::string expected;
    for (int i = 0; i < 18; ++i) expected += static_cast<char>('A' + (c.patch + i) % 26);
    EXPECT_EQ(std::string(name_table[c.patch]), expected) << c.patch;
  }
  EXPECT_EQ(std::string(name_table[10]), std::string(18, ' ')) << "code 0 decodes to blanks";
}

TEST(BankImageNames, TerminatorByteIsNeverWritten) {
  static uint8_t bank[kBankImageBytes];
  std::memset(bank, 0x41, sizeof bank);
  std::memset(name_table, 0, sizeof name_table);
  name_table[5][18] = 0x33;
  build_name_table(bank, name_table);
  EXPECT_EQ(name_table[5][18], 0x33);
  EXPECT_EQ(name_table[0][18], 0);
  EXPECT_EQ(name_table[63][17], static_cast<char>(0x41));  // 65 is above 63: unchanged
}

TEST(BankImageNames, CharacterCodesDecodeByTheTable) {
  struct Case {
    int code;
    int ch;
  };
  const Case cases[] = {{0, ' '},  {1, 'A'},  {26, 'Z'}, {27, 'a'},  {52, 'z'},  {53, '1'}, {61, '9'},
                        {62, '0'}, {63, '-'}, {64, 64},  {127, 127}, {200, 200}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<uint8_t>(decode_name_char(c.code)), c.ch) << c.code;
}

}  // namespace
