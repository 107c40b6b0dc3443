// What counts as a bank slot or a patch record of the synthesizer, from data built here:
// addresses worked out by hand, checksums summed in the test.
#include "bank/record_check.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace syxbox;

// A slot as a dump stores it, its address written out by hand.
void make_slot(uint8_t* s, uint8_t a0, uint8_t a1, uint8_t a2, int data_bytes) {
  std::memset(s, 0xEE, kSlotBytes);
  s[0] = a0, s[1] = a1, s[2] = a2;
  for (int i = 0; i < data_bytes; ++i) s[3 + i] = static_cast<uint8_t>((i * 7 + 3) & 0x7F);
  s[3 + data_bytes] = 0xFF;
  if (4 + data_bytes < kSlotBytes) s[4 + data_bytes] = 0xF7;
}

TEST(RecordCheck, AddressesOfTheBankAreaRunInSevenBitSteps) {
  struct {
    int slot;
    uint8_t a[3];
  } cases[] = {
      {0, {0x02, 0x00, 0x00}},  {1, {0x02, 0x02, 0x00}},   {63, {0x02, 0x7E, 0x00}},
      {64, {0x03, 0x00, 0x00}}, {135, {0x04, 0x0E, 0x00}},
  };
  for (auto& c : cases) {
    uint8_t got[3];
    slot_address(c.slot, got);
    EXPECT_EQ(0, std::memcmp(got, c.a, 3)) << "slot " << c.slot;
  }
  EXPECT_EQ(256, slot_data_bytes(0));
  EXPECT_EQ(128, slot_data_bytes(135));
}

TEST(RecordCheck, EachFaultOfASlotIsNamed) {
  uint8_t s[kSlotBytes];
  make_slot(s, 0x02, 0x02, 0x00, 256);
  EXPECT_EQ(RecordFault::None, check_slot(s, 1));
  EXPECT_EQ(RecordFault::Address, check_slot(s, 2)) << "packet 1's address in slot 2";
  s[100] = 0x90;
  EXPECT_EQ(RecordFault::NotSevenBit, check_slot(s, 1));
  make_slot(s, 0x02, 0x02, 0x00, 255);  // one data byte lost: the sum alone would not see it
  EXPECT_EQ(RecordFault::Length, check_slot(s, 1));
  uint8_t last[kSlotBytes];
  make_slot(last, 0x04, 0x0E, 0x00, 128);
  EXPECT_EQ(RecordFault::None, check_slot(last, 135));
  last[132] = 0x00;  // no F7h after the marker: a file writer would run on to the slot's end
  EXPECT_EQ(RecordFault::Length, check_slot(last, 135));
}

TEST(RecordCheck, ABankImageIsJudgedSlotBySlot) {
  static uint8_t image[kBankImageBytes];
  for (int j = 0; j < kSlotCount; ++j) {
    uint32_t v = 0x8000u + 256u * j;
    make_slot(image + j * kSlotBytes, (v >> 14) & 0x7F, (v >> 7) & 0x7F, v & 0x7F, j == 135 ? 128 : 256);
  }
  RecordFault f;
  EXPECT_EQ(-1, check_bank_image(image, &f));
  image[77 * kSlotBytes + 5] = 0xF0;
  EXPECT_EQ(77, check_bank_image(image, &f));
  EXPECT_EQ(RecordFault::NotSevenBit, f);
}

TEST(RecordCheck, PatchRecordsNeedTheirAddressLengthAndChecksum) {
  uint8_t rx[2][kRxRecordBytes];
  std::memset(rx, 0xAA, sizeof rx);
  const int n[2] = {256, 192};
  const uint8_t a1[2] = {0x00, 0x02};
  for (int p = 0; p < 2; ++p) {
    rx[p][0] = 0x00, rx[p][1] = a1[p], rx[p][2] = 0x00;
    unsigned sum = a1[p];
    for (int i = 0; i < n[p]; ++i) sum += rx[p][3 + i] = static_cast<uint8_t>((i + p) & 0x7F);
    rx[p][3 + n[p]] = static_cast<uint8_t>((128 - sum % 128) % 128);
    rx[p][4 + n[p]] = 0xF7;
  }
  RecordFault f;
  EXPECT_EQ(-1, check_patch_records(rx, &f));
  rx[1][50] ^= 1;
  EXPECT_EQ(1, check_patch_records(rx, &f));
  EXPECT_EQ(RecordFault::Checksum, f);
  rx[1][50] ^= 1;
  rx[0][103] = 0xF7;  // a reply cut short after 100 data bytes
  EXPECT_EQ(0, check_patch_records(rx, &f));
  EXPECT_NE(RecordFault::None, f);
  rx[0][103] = 100;  // back as it was
  rx[0][1] = 0x01;
  EXPECT_EQ(0, check_patch_records(rx, &f));
  EXPECT_EQ(RecordFault::Address, f);
}

}  // namespace
