// Each fault the simulated synthesizer can be told to show does what it says, and no more.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_helpers.h"

using namespace simtest;
using sim::Options;
using sim::Synth;

namespace {

std::vector<uint8_t> without_realtime(std::vector<uint8_t> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](uint8_t b) { return b >= 0xF8; }), v.end());
  return v;
}

// The answer to a get-patch request with no fault, for comparison.
std::vector<uint8_t> clean_answer() {
  Synth s;
  send_paced(s, kRq1, 0);
  return values(s.take_all_output());
}

TEST(SimFaults, NoAnswerSendsNothingButStillListens) {
  Options o;
  o.no_answer = true;
  Synth s(o);
  uint64_t t = send_paced(s, kRq1, 0);
  send_paced(s, data_msg(0x12, 0x00, 0x02, 0x00, std::vector<uint8_t>(192, 9)), t + 1000);
  EXPECT_TRUE(s.take_all_output().empty());
  EXPECT_EQ(s.temp()[300], 9);
}

TEST(SimFaults, BadChecksumHitsOnlyTheChosenPacket) {
  Options o;
  o.bad_checksum_packet = 1;
  Synth s(o);
  send_paced(s, kRq1, 0);
  auto msgs = messages(values(s.take_all_output()));
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(checksum_good(msgs[0]));
  EXPECT_FALSE(checksum_good(msgs[1]));
  EXPECT_EQ(msgs[1].size(), 202u);
}

TEST(SimFaults, CutShortPacketStopsAfterItsDataBytesAndTheDumpWaits) {
  Options o;
  o.cut_short_packet = 0;
  o.cut_after_data = 100;
  Synth s(o);
  send_paced(s, kRqd, 0);
  auto out = values(s.take_all_output());
  EXPECT_EQ(out.size(), 5u + 3u + 100u);
  EXPECT_NE(out.back(), 0xF7);
  EXPECT_EQ(s.state(), Synth::State::Dumping);
}

TEST(SimFaults, StrayBytesAndForeignSysexComeBeforeTheAnswer) {
  Options o;
  o.stray_bytes = true;
  o.foreign_sysex = true;
  Synth s(o);
  send_paced(s, kRq1, 0);
  auto out = values(s.take_all_output());
  auto clean = clean_answer();
  ASSERT_GT(out.size(), clean.size());
  const size_t extra = out.size() - clean.size();
  EXPECT_TRUE(std::equal(clean.begin(), clean.end(), out.begin() + std::ptrdiff_t(extra)));
  EXPECT_LT(out[0], 0x80) << "loose data bytes first";
  auto f0 = std::find(out.begin(), out.end(), 0xF0);
  ASSERT_NE(f0, out.end());
  EXPECT_NE(f0[1], 0x41) << "then another maker's message";
}

TEST(SimFaults, RealTimeBytesInterleaveWithoutChangingTheData) {
  Options o;
  o.realtime_every = 4;
  Synth s(o);
  send_paced(s, kRq1, 0);
  auto out = values(s.take_all_output());
  EXPECT_EQ(out.front(), 0xF8) << "one before the message";
  EXPECT_EQ(out[5], 0xFE) << "and one after every four bytes";
  EXPECT_EQ(without_realtime(out), clean_answer());
  EXPECT_GT(s.realtime_sent(), 100);
}

TEST(SimFaults, ActiveSensingFillsAnIdleLine) {
  Options o;
  o.active_sensing_us = 300000;
  Synth s(o);
  EXPECT_EQ(s.next_delivery_us(), 300320u);
  std::vector<uint8_t> got;
  s.take_output(1000000, got);
  EXPECT_EQ(got, (std::vector<uint8_t>{0xFE, 0xFE, 0xFE}));
}

TEST(SimFaults, UsbBurstsDeliverOnFrameBoundariesInOrderRepeatably) {
  auto run = [](uint32_t seed) {
    Options o;
    o.usb_bursts = true;
    o.usb_jitter_us = 3000;
    o.seed = seed;
    Synth s(o);
    send_paced(s, kRq1, 0);
    return s.take_all_output();
  };
  auto a = run(7), b = run(7), c = run(8);
  uint64_t last = 0;
  for (const auto& x : a) {
    EXPECT_EQ(x.deliver_us % 1000, 0u);
    EXPECT_GE(x.deliver_us, x.start_us + 320);
    EXPECT_LE(x.deliver_us, x.start_us + 320 + 3000 + 1000);
    EXPECT_GE(x.deliver_us, last);
    last = x.deliver_us;
  }
  EXPECT_EQ(values(a), clean_answer());
  auto times = [](const std::vector<sim::OutByte>& v) {
    std::vector<uint64_t> t;
    for (const auto& x : v) t.push_back(x.deliver_us);
    return t;
  };
  EXPECT_EQ(times(a), times(b));
  EXPECT_NE(times(a), times(c));
}

TEST(SimFaults, WholeMessagesArriveOnlyOnceTheirLastByteHasCrossed) {
  Options o;
  o.whole_messages = true;
  Synth s(o);
  send_paced(s, kRq1, 0);
  auto out = s.take_all_output();
  ASSERT_EQ(out.size(), 468u);
  for (size_t i = 0; i < 266; ++i) EXPECT_EQ(out[i].deliver_us, out[265].start_us + 320) << i;
  for (size_t i = 266; i < out.size(); ++i) EXPECT_EQ(out[i].deliver_us, out.back().start_us + 320) << i;
}

}  // namespace
