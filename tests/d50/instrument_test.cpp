// The instrument's areas, addresses, packets, names, checksum and messages, against bytes
// worked out here by hand.
#include <gtest/gtest.h>

#include <vector>

#include "d50/instrument.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(uint32_t address) {
  uint8_t b[3];
  d50::address_bytes(address, b);
  return {b[0], b[1], b[2]};
}

TEST(D50Instrument, AreasAndPatchesSitAtTheirSevenBitAddresses) {
  struct Case {
    uint32_t address;
    Bytes bytes;
  };
  const Case cases[] = {
      {d50::kTempArea, {0x00, 0x00, 0x00}},        {d50::kPart2Address, {0x00, 0x02, 0x00}},
      {d50::kBankArea, {0x02, 0x00, 0x00}},        {d50::patch_address(0), {0x02, 0x00, 0x00}},
      {d50::patch_address(1), {0x02, 0x03, 0x40}}, {d50::patch_address(63), {0x03, 0x5C, 0x40}},
      {d50::kReverbArea, {0x03, 0x60, 0x00}},      {d50::packet_address(135), {0x04, 0x0E, 0x00}},
      {d50::kBankAreaBytes, {0x02, 0x0F, 0x00}},   {d50::kPatchBytes, {0x00, 0x03, 0x40}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, bytes_of(c.address)) << d50::address_text(c.address);
    EXPECT_EQ(c.address, d50::address(c.bytes[0], c.bytes[1], c.bytes[2]));
  }
  EXPECT_EQ("03-5C-40", d50::address_text(d50::patch_address(63)));
  EXPECT_EQ(128, d50::packet_bytes(135));
  EXPECT_EQ(256, d50::packet_bytes(134));
}

TEST(D50Instrument, PatchesRunOnThroughThePacketsData) {
  struct Case {
    int patch, byte, packet, offset;
  };
  const Case cases[] = {
      {0, 0, 0, 0},   {0, 447, 1, 191}, {1, 0, 1, 192}, {1, 64, 2, 0},
      {2, 384, 5, 0}, {3, 384, 6, 192}, {5, 0, 8, 192}, {63, 447, 111, 255},
  };
  for (const Case& c : cases) {
    const d50::PacketPlace at = d50::patch_byte_place(c.patch, c.byte);
    EXPECT_EQ(c.packet, at.packet) << c.patch << ":" << c.byte;
    EXPECT_EQ(c.offset, at.offset) << c.patch << ":" << c.byte;
  }
}

// A bank image: 136 slots of 260 bytes, each its packet's address then data.
TEST(D50Instrument, ABankImageKeepsEachPacketBehindItsAddressInASlotOfItsOwn) {
  struct Case {
    int area_byte, image_offset;
  };
  const Case cases[] = {
      {0, 3}, {255, 258}, {256, 263}, {448 + 64, 523}, {28672, 29123}, {34560, 35103}, {34687, 35230},
  };
  for (const Case& c : cases) EXPECT_EQ(c.image_offset, d50::image_offset(c.area_byte)) << c.area_byte;
  uint8_t at[3];
  d50::slot_address(0, at);
  EXPECT_EQ((Bytes{0x02, 0x00, 0x00}), Bytes(at, at + 3));
  d50::slot_address(135, at);
  EXPECT_EQ((Bytes{0x04, 0x0E, 0x00}), Bytes(at, at + 3));
  EXPECT_EQ(35360, d50::kBankImageBytes);
}

TEST(D50Instrument, NameCodesBothWays) {
  struct Case {
    int code;
    char c;
  };
  const Case cases[] = {{0, ' '},  {1, 'A'},  {26, 'Z'}, {27, 'a'}, {52, 'z'},
                        {53, '1'}, {61, '9'}, {62, '0'}, {63, '-'}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.c, d50::decode_name_char(c.code)) << c.code;
    EXPECT_EQ(c.code, d50::encode_name_char(c.c)) << c.c;
  }
  EXPECT_EQ(static_cast<char>(64), d50::decode_name_char(64));  // past the set: itself
  EXPECT_EQ(static_cast<char>(200), d50::decode_name_char(200));
  for (char c : {'_', '.', '~', '\0', '\x7F'}) EXPECT_EQ(-1, d50::encode_name_char(c)) << int(c);
}

TEST(D50Instrument, ChecksumMakesTheSumAMultipleOf128) {
  const uint8_t rq1[] = {0x00, 0x00, 0x00, 0x00, 0x03, 0x40};
  const uint8_t rqd[] = {0x02, 0x00, 0x00, 0x02, 0x0F, 0x00};
  EXPECT_EQ(0x3D, d50::checksum(rq1, sizeof rq1));
  EXPECT_EQ(0x6D, d50::checksum(rqd, sizeof rqd));
  EXPECT_EQ(0x00, d50::checksum(nullptr, 0));
  const std::vector<uint8_t> full(300, 0x7F);  // a sum past 16 bits' worth of bytes
  EXPECT_EQ((128 - (300 * 0x7F) % 128) % 128, d50::checksum(full.data(), full.size()));
}

TEST(D50Instrument, MessagesAreBuiltByteForByte) {
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x11, 0x00, 0x00, 0x00, 0x00, 0x03, 0x40, 0x3D, 0xF7}),
            d50::temp_area_request());
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x41, 0x02, 0x00, 0x00, 0x02, 0x0F, 0x00, 0x6D, 0xF7}),
            d50::bank_dump_request());
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x40, 0x02, 0x00, 0x00, 0x02, 0x0F, 0x00, 0x6D, 0xF7}),
            d50::bank_load_request());
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7}), d50::short_message(d50::kACK));
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x45, 0xF7}), d50::short_message(d50::kEOD));
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x4E, 0xF7}), d50::short_message(d50::kERR));
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x4F, 0xF7}), d50::short_message(d50::kRJC));
  const uint8_t data[] = {0x12, 0x34};  // 00 02 00 12 34 sum to 48h: checksum 38h
  EXPECT_EQ((Bytes{0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, 0x02, 0x00, 0x12, 0x34, 0x38, 0xF7}),
            d50::data_message(d50::kDT1, d50::kPart2Address, data));
  EXPECT_STREQ("DAT", d50::command_name(0x42));
  EXPECT_EQ(nullptr, d50::command_name(0x13));
}

TEST(D50Instrument, OurMessagesAreRecognisedAndOthersAreNot) {
  const auto rq1 = d50::recognise(Bytes{0xF0, 0x41, 0x00, 0x14, 0x11, 0x00, 0x00, 0x00, 0x00, 0x03, 0x40, 0x3D, 0xF7});
  ASSERT_TRUE(rq1);
  EXPECT_EQ(d50::kRQ1, rq1->command);
  EXPECT_EQ(0u, rq1->address);
  EXPECT_EQ(448u, rq1->size);
  EXPECT_TRUE(rq1->checksum_good);

  const Bytes dat = {0xF0, 0x41, 0x00, 0x14, 0x42, 0x02, 0x00, 0x00, 0x05, 0x06, 0x73, 0xF7};
  const auto d = d50::recognise(dat);
  ASSERT_TRUE(d);
  EXPECT_EQ(d50::kDAT, d->command);
  EXPECT_EQ(0x8000u, d->address);
  EXPECT_EQ((Bytes{0x05, 0x06}), Bytes(d->data.begin(), d->data.end()));
  EXPECT_TRUE(d->checksum_good);
  Bytes bad_sum = dat;
  bad_sum[10] = 0x74;
  ASSERT_TRUE(d50::recognise(bad_sum));
  EXPECT_FALSE(d50::recognise(bad_sum)->checksum_good);

  const auto ack = d50::recognise(Bytes{0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7});
  ASSERT_TRUE(ack);
  EXPECT_EQ(d50::kACK, ack->command);

  const Bytes refused[] = {
      {0xF0, 0x41, 0x00, 0x16, 0x43, 0xF7},                                      // another model
      {0xF0, 0x41, 0x10, 0x14, 0x43, 0xF7},                                      // another device
      {0xF0, 0x43, 0x00, 0x14, 0x43, 0xF7},                                      // another maker
      {0xF0, 0x41, 0x00, 0x14, 0x13, 0xF7},                                      // no command of ours
      {0xF0, 0x41, 0x00, 0x14, 0x43, 0x00, 0xF7},                                // an ACK with a body
      {0xF0, 0x41, 0x00, 0x14, 0x11, 0x00, 0x00, 0x00, 0x00, 0x03, 0x3D, 0xF7},  // a request a byte short
      {0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, 0x00, 0x00, 0x7F, 0xF7},              // data without a byte
      {0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, 0x00, 0x00, 0x80, 0x00, 0xF7},        // not 7-bit
      {0xF0, 0x41, 0x00, 0x14, 0x43},                                            // no F7h
      {},
  };
  for (const Bytes& m : refused) EXPECT_FALSE(d50::recognise(m)) << m.size();
}

}  // namespace
