// The simulated synthesizer's side of each exchange, driven byte by byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_helpers.h"

using namespace simtest;
using sim::Synth;

namespace {

std::vector<uint8_t> area_bytes(const uint8_t* p, size_t n) { return {p, p + n}; }

TEST(SimSynth, Rq1AnswersTwoDt1WithTheTemporaryAreaAtTheMidiRateAfterTheLatency) {
  Synth s;
  const uint64_t arrived = send_paced(s, kRq1, 1000);
  auto out = s.take_all_output();
  ASSERT_EQ(out.size(), 266u + 202u);
  auto msgs = messages(values(out));
  ASSERT_EQ(msgs.size(), 2u);
  const std::vector<uint8_t> head1 = {0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> head2 = {0xF0, 0x41, 0x00, 0x14, 0x12, 0x00, 0x02, 0x00};
  EXPECT_TRUE(std::equal(head1.begin(), head1.end(), msgs[0].begin()));
  EXPECT_TRUE(std::equal(head2.begin(), head2.end(), msgs[1].begin()));
  EXPECT_EQ(std::vector<uint8_t>(msgs[0].begin() + 8, msgs[0].end() - 2), area_bytes(s.temp().data(), 256));
  EXPECT_EQ(std::vector<uint8_t>(msgs[1].begin() + 8, msgs[1].end() - 2), area_bytes(s.temp().data() + 256, 192));
  EXPECT_TRUE(checksum_good(msgs[0]));
  EXPECT_TRUE(checksum_good(msgs[1]));
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].start_us, arrived + 2000 + 320 * i) << i;
    EXPECT_EQ(out[i].deliver_us, out[i].start_us + 320) << i;
  }
}

TEST(SimSynth, DumpSendsEachPacketOnlyAfterAnAckAndEodAfterTheLast) {
  Synth s;
  uint64_t t = send_paced(s, kRqd, 0);
  std::vector<uint8_t> bank;
  for (int p = 0; p < 136; ++p) {
    auto out = s.take_all_output();
    ASSERT_FALSE(out.empty()) << "packet " << p;
    EXPECT_EQ(out.front().start_us, t + 2000) << p;
    auto msgs = messages(values(out));
    ASSERT_EQ(msgs.size(), 1u) << "one packet per ACK, at packet " << p;
    const auto& m = msgs[0];
    const size_t n = p < 135 ? 256 : 128;
    ASSERT_EQ(m.size(), 5 + 3 + n + 2) << p;
    const uint32_t addr = 0x8000 + 256 * p;  // 02-00-00 onward, 7 bits a byte
    EXPECT_EQ(m[4], 0x42);
    EXPECT_EQ(m[5], (addr >> 14) & 0x7F);
    EXPECT_EQ(m[6], (addr >> 7) & 0x7F);
    EXPECT_EQ(m[7], addr & 0x7F);
    EXPECT_TRUE(checksum_good(m)) << p;
    bank.insert(bank.end(), m.begin() + 8, m.end() - 2);
    t = send_paced(s, kAck, out.back().deliver_us + 5000);
  }
  EXPECT_EQ(values(s.take_all_output()), kEod);
  EXPECT_EQ(bank, area_bytes(s.bank().data(), s.bank().size()));
  EXPECT_EQ(s.counters().packets_sent, 136);
  EXPECT_EQ(s.counters().acks_received, 136);
  send_paced(s, kAck, t + 10000);
  EXPECT_TRUE(s.take_all_output().empty()) << "nothing after the dump has ended";
}

TEST(SimSynth, LoadAcksTheRequestAndEveryGoodPacketAndStoresTheBank) {
  Synth s;
  uint64_t t = send_paced(s, kWsd, 0);
  EXPECT_EQ(values(s.take_all_output()), kAck);
  std::vector<uint8_t> sent;
  for (int p = 0; p < 136; ++p) {
    const uint32_t addr = 0x8000 + 256 * p;
    std::vector<uint8_t> data(p < 135 ? 256 : 128);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((p * 7 + i) % 128);
    sent.insert(sent.end(), data.begin(), data.end());
    t = send_paced(s, data_msg(0x42, (addr >> 14) & 0x7F, (addr >> 7) & 0x7F, addr & 0x7F, data), t + 20000);
    auto out = s.take_all_output();
    ASSERT_EQ(values(out), kAck) << p;
    EXPECT_EQ(out.front().start_us, t + 2000);
  }
  send_paced(s, kEod, t + 25000);
  EXPECT_TRUE(s.take_all_output().empty());
  EXPECT_EQ(area_bytes(s.bank().data(), s.bank().size()), sent);
  EXPECT_EQ(s.state(), Synth::State::Idle);
  EXPECT_EQ(s.counters().acks_sent, 137);
}

TEST(SimSynth, LoadRejectsABadPacketStoresNothingAndAcksNoMore) {
  Synth s;
  const auto before = s.bank();
  uint64_t t = send_paced(s, kWsd, 0);
  s.take_all_output();
  t = send_paced(s, data_msg(0x42, 0x02, 0x00, 0x00, std::vector<uint8_t>(256, 5), 1), t + 20000);
  EXPECT_EQ(values(s.take_all_output()), kRjc);
  send_paced(s, data_msg(0x42, 0x02, 0x02, 0x00, std::vector<uint8_t>(256, 5)), t + 20000);
  EXPECT_TRUE(s.take_all_output().empty());
  EXPECT_EQ(s.bank(), before);
}

TEST(SimSynth, Dt1StoresIntoTheTemporaryAreaAndABadChecksumStoresNothing) {
  Synth s;
  std::vector<uint8_t> part2(192, 0x11);
  uint64_t t = send_paced(s, data_msg(0x12, 0x00, 0x02, 0x00, part2), 0);
  EXPECT_EQ(area_bytes(s.temp().data() + 256, 192), part2);
  const auto before = s.temp();
  send_paced(s, data_msg(0x12, 0x00, 0x00, 0x00, std::vector<uint8_t>(256, 0x22), 1), t + 30000);
  EXPECT_EQ(s.temp(), before);
  EXPECT_TRUE(s.take_all_output().empty()) << "a DT1 is never answered";
  EXPECT_EQ(s.counters().dt1_bad, 1);
}

TEST(SimSynth, ProgramChangeTakesTheBankPatchIntoTheTemporaryArea) {
  Synth s;
  send_paced(s, {0xC0, 5}, 0);
  EXPECT_EQ(area_bytes(s.temp().data(), 448), area_bytes(s.bank().data() + 5 * 448, 448));
  EXPECT_EQ(s.memory().temp_name(), s.memory().patch_name(5));
  send_paced(s, {0xC0, 64}, 10000);  // there is no patch 64
  EXPECT_EQ(s.memory().temp_name(), s.memory().patch_name(5));
}

TEST(SimSynth, LoneStatusBytesCarryNoMessageAndNotesAreTracked) {
  Synth s;
  // The program's note on and note off: B0h bytes followed straight by another status.
  send_paced(s, {0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x90, 0x3D, 0x4B}, 0);
  EXPECT_EQ(s.sounding(), std::set<int>{61});
  send_paced(s, {0x90, 0x40, 0x20, 0x41, 0x20}, 10000);  // running status
  EXPECT_EQ(s.sounding(), (std::set<int>{61, 64, 65}));
  send_paced(s, {0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x7B, 0x00}, 20000);
  EXPECT_TRUE(s.sounding().empty());
  EXPECT_EQ(s.log().find("lone status", sim::Dir::In).size(), 3u);
  EXPECT_EQ(s.log().find("All Notes Off", sim::Dir::In).size(), 1u);
  EXPECT_EQ(s.log().find("control", sim::Dir::In).size(), 0u) << "a lone B0h must not pair with a later byte";
}

TEST(SimSynth, RealTimeAndForeignBytesInTheInputDisturbNothing) {
  Synth s;
  std::vector<uint8_t> in = {0xF0, 0x43, 0x10, 0x00, 0xF7};  // another maker's message
  for (uint8_t b : kRq1) {
    in.push_back(b);
    in.push_back(0xF8);
  }
  send_paced(s, in, 0);
  EXPECT_EQ(messages(values(s.take_all_output())).size(), 2u);
  EXPECT_EQ(s.counters().foreign_received, 1);
}

TEST(SimSynth, LogDecodesBothDirections) {
  Synth s;
  uint64_t t = send_paced(s, kRq1, 0);
  send_paced(s, data_msg(0x12, 0x00, 0x00, 0x00, std::vector<uint8_t>(256, 0), 3), t + 200000);
  const auto lines = s.log_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("in  RQ1 00-00-00 size 448 sum 3D good"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("out DT1 00-00-00 data 256 sum"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("good"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("out DT1 00-02-00 data 192"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("in  DT1 00-00-00 data 256 sum 03 bad (ignored)"), std::string::npos) << lines[3];
  EXPECT_EQ(s.log().entries()[1].t_us, t + 2000);
}

}  // namespace
