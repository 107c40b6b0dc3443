// Each fault the simulated synthesizer can be told to show does what it says, and no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
  const auto clean = messages(clean_answer());
  ASSERT_EQ(clean.size(), 2u);
  struct Case {
    const char* name;
    void (*put)(Options&);
    bool sum_good;
    int changed_at;  // the one byte of packet 1 that differs from the clean answer; -1: the checksum alone
  };
  const Case cases[] = {
      {"its checksum plus one", [](Options& o) { o.bad_checksum_packet = 1; }, false, -1},
      // Data byte 40: after F0 41 00 14 12 and the address.
      {"a data byte one higher, its checksum kept", [](Options& o) { o.damaged_packet = 1, o.damaged_byte = 40; },
       false, 48},
      {"a data byte one higher, its checksum made again",
       [](Options& o) { o.damaged_packet = 1, o.damaged_byte = 40, o.damage_passes_sum = true; }, true, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    c.put(o);
    Synth s(o);
    send_paced(s, kRq1, 0);
    auto msgs = messages(values(s.take_all_output()));
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], clean[0]);
    EXPECT_EQ(checksum_good(msgs[1]), c.sum_good);
    ASSERT_EQ(msgs[1].size(), 202u);
    for (size_t i = 0; i < 200; ++i) {
      if (static_cast<int>(i) == c.changed_at) EXPECT_EQ(msgs[1][i], (clean[1][i] + 1) & 0x7F);
      else ASSERT_EQ(msgs[1][i], clean[1][i]) << i;
    }
  }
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

namespace {

// DAT number p of a load as the program builds it: its address in the bank area, 256 data
// bytes (128 for the last).
std::vector<uint8_t> load_dat(int p, int sum_error = 0) {
  const uint32_t addr = 0x8000 + 256 * uint32_t(p);
  std::vector<uint8_t> data(p < 135 ? 256 : 128);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((p * 3 + i) % 128);
  return data_msg(0x42, (addr >> 14) & 0x7F, (addr >> 7) & 0x7F, addr & 0x7F, data, sum_error);
}

}  // namespace

TEST(SimFaults, ALoadAcknowledgesOnlyAPacketItStored) {
  struct Case {
    const char* name;
    std::vector<uint8_t> dat;
    bool stored;
  };
  const Case cases[] = {
      {"packet 0", load_dat(0), true},
      {"the last packet, 128 bytes at 04-0E-00", data_msg(0x42, 0x04, 0x0E, 0x00, std::vector<uint8_t>(128, 3)), true},
      {"a bad checksum", load_dat(0, 1), false},
      {"address 7F-7F-7F", data_msg(0x42, 0x7F, 0x7F, 0x7F, std::vector<uint8_t>(256, 3)), false},
      {"in the temporary area", data_msg(0x42, 0x00, 0x00, 0x00, std::vector<uint8_t>(256, 3)), false},
      {"255 data bytes", data_msg(0x42, 0x02, 0x00, 0x00, std::vector<uint8_t>(255, 3)), false},
      {"128 data bytes at packet 0's address", data_msg(0x42, 0x02, 0x00, 0x00, std::vector<uint8_t>(128, 3)), false},
      {"running past the bank area", data_msg(0x42, 0x04, 0x0F, 0x00, std::vector<uint8_t>(256, 3)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Synth s;
    const auto before = s.bank();
    const uint64_t t = send_paced(s, kWsd, 0);
    s.take_all_output();
    send_paced(s, c.dat, t + 20000);
    EXPECT_EQ(values(s.take_all_output()), c.stored ? kAck : kRjc);
    EXPECT_EQ(s.bank() != before, c.stored);
    EXPECT_EQ(s.state(), c.stored ? Synth::State::Loading : Synth::State::Idle);
  }
}

TEST(SimFaults, RejectionsErrorsAndSilenceHitTheChosenPacketOfALoadOrADump) {
  enum Kind { Reject, Err, Silent };
  for (Kind kind : {Reject, Err, Silent}) {
    for (int chosen : {0, 70, 135}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " at packet " << chosen);
      Options o;
      (kind == Reject ? o.reject_packet : kind == Err ? o.err_packet : o.silent_packet) = chosen;
      const std::vector<uint8_t> expected = kind == Reject ? kRjc : kind == Err ? kErr : std::vector<uint8_t>{};
      {  // a load: every packet before the chosen one acknowledged
        Synth s(o);
        uint64_t t = send_paced(s, kWsd, 0);
        ASSERT_EQ(values(s.take_all_output()), kAck);
        for (int p = 0; p < chosen; ++p) {
          t = send_paced(s, load_dat(p), t + 20000);
          ASSERT_EQ(values(s.take_all_output()), kAck) << p;
        }
        send_paced(s, load_dat(chosen), t + 20000);
        EXPECT_EQ(values(s.take_all_output()), expected) << "load";
      }
      {  // a dump: the chosen packet goes out as RJC or ERR, or not at all
        Synth s(o);
        uint64_t t = send_paced(s, kRqd, 0);
        std::vector<std::vector<uint8_t>> got = messages(values(s.take_all_output()));
        for (int p = 0; p < chosen; ++p) {
          ASSERT_EQ(got.size(), 1u);
          ASSERT_EQ(got[0][4], 0x42) << p;
          t = send_paced(s, kAck, t + 100000);
          got = messages(values(s.take_all_output()));
        }
        EXPECT_EQ(got,
                  kind == Silent ? std::vector<std::vector<uint8_t>>{} : std::vector<std::vector<uint8_t>>{expected})
            << "dump";
      }
    }
  }
}

// ERR from the host during a dump: the packet once more, with its fault until it has
// carried it fault_times times in all; the next ACK moves on as ever.
TEST(SimFaults, AHostErrDuringADumpGetsThePacketAgainFaultyForFaultTimesSendings) {
  enum Kind { BadSum, Cut, Silent };
  for (Kind kind : {BadSum, Cut, Silent}) {
    for (int times : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", fault " << times << " times");
      Options o;
      (kind == BadSum ? o.bad_checksum_packet : kind == Cut ? o.cut_short_packet : o.silent_packet) = 1;
      o.fault_times = times;
      Synth s(o);
      uint64_t t = send_paced(s, kRqd, 0);
      s.take_all_output();
      t = send_paced(s, kAck, t + 100000);
      for (int sending = 0; sending <= times; ++sending) {
        const auto got = messages(values(s.take_all_output()));
        const bool faulty = sending < times;
        if (kind == Silent && faulty) {
          EXPECT_TRUE(got.empty()) << sending;
        } else {
          ASSERT_EQ(got.size(), 1u) << sending;
          EXPECT_EQ(got[0][7], 0x00) << "packet 1, at 02-02-00";
          EXPECT_EQ(got[0][6], 0x02);
          EXPECT_EQ(checksum_good(got[0]), !faulty) << sending;
          EXPECT_EQ(got[0].size() == 266u, kind != Cut || !faulty) << sending;
        }
        if (faulty) t = send_paced(s, kErr, t + 200000);
      }
      t = send_paced(s, kAck, t + 100000);
      const auto next = messages(values(s.take_all_output()));
      ASSERT_EQ(next.size(), 1u);
      EXPECT_EQ(next[0][6], 0x04) << "packet 2";
      EXPECT_TRUE(checksum_good(next[0]));
      EXPECT_EQ(s.counters().packets_sent, 3 + times - (kind == Silent ? times : 0));
    }
  }
  Synth idle;  // no dump: an ERR asks for nothing
  send_paced(idle, kErr, 0);
  EXPECT_TRUE(idle.take_all_output().empty());
}

// A load's ERR asks for the same packet: it is taken once it comes while the faults are spent,
// and the packets after it keep their places.
TEST(SimFaults, ALoadAnswersErrFaultTimesForThePacketThenTakesItAndTheRest) {
  Options o;
  o.err_packet = 5;
  o.fault_times = 2;
  Synth s(o);
  uint64_t t = send_paced(s, kWsd, 0);
  s.take_all_output();
  std::vector<std::vector<uint8_t>> answers;
  for (int p = 0; p < 8; ++p) {
    t = send_paced(s, load_dat(p), t + 20000);
    answers.push_back(values(s.take_all_output()));
    if (answers.back() == kErr) --p;
  }
  const std::vector<std::vector<uint8_t>> expected = {kAck, kAck, kAck, kAck, kAck, kErr, kErr, kAck, kAck, kAck};
  EXPECT_EQ(answers, expected);
  for (int p = 0; p < 8; ++p) {
    const auto dat = load_dat(p);
    EXPECT_TRUE(std::equal(dat.begin() + 8, dat.end() - 2, s.bank().begin() + 256 * p)) << p;
  }
  EXPECT_EQ(s.counters().dat, 8);
  EXPECT_EQ(s.state(), Synth::State::Loading);
}

TEST(SimFaults, AnswersComeLateByKindWithJitterAndLaterStillAfterAHandshakeStarts) {
  Options o;
  o.latency_us = 1000;
  o.reply_latency_us = 30000;
  o.packet_latency_us = 60000;
  o.ack_latency_us = 45000;
  o.busy_us = 200000;
  {
    Synth s(o);
    const uint64_t t = send_paced(s, kRq1, 0);
    EXPECT_EQ(s.take_all_output().front().start_us, t + 30000) << "DT1";
  }
  {
    Synth s(o);
    uint64_t t = send_paced(s, kRqd, 0);
    EXPECT_EQ(s.take_all_output().front().start_us, t + 60000 + 200000) << "the first DAT, busy";
    t = send_paced(s, kAck, t + 400000);
    EXPECT_EQ(s.take_all_output().front().start_us, t + 60000) << "the next DAT";
  }
  {
    Synth s(o);
    uint64_t t = send_paced(s, kWsd, 0);
    EXPECT_EQ(s.take_all_output().front().start_us, t + 45000 + 200000) << "the ACK to the WSD, busy";
    t = send_paced(s, load_dat(0), t + 300000);
    EXPECT_EQ(s.take_all_output().front().start_us, t + 45000) << "the ACK to a DAT";
  }
  o.latency_jitter_us = 10000;
  o.busy_us = 0;
  Synth s(o);
  uint64_t t = send_paced(s, kWsd, 0);
  s.take_all_output();
  std::set<uint64_t> delays;
  for (int p = 0; p < 40; ++p) {
    t = send_paced(s, load_dat(p), t + 100000);
    const uint64_t delay = s.take_all_output().front().start_us - t;
    ASSERT_GE(delay, 45000u);
    ASSERT_LE(delay, 55000u);
    delays.insert(delay);
  }
  EXPECT_GT(delays.size(), 20u) << "the jitter varies";
}

TEST(SimFaults, StallsLeaveTheLineQuietInsideEveryMessage) {
  Options o;
  o.stall_every = 100;
  o.stall_us = 100000;
  Synth s(o);
  send_paced(s, kRq1, 0);
  const auto out = s.take_all_output();
  ASSERT_EQ(out.size(), 266u + 202u);
  size_t stalls = 0;
  for (size_t i = 1; i < out.size(); ++i) {
    const uint64_t gap = out[i].start_us - out[i - 1].start_us;
    if (gap == 320) continue;
    ++stalls;
    EXPECT_EQ(gap, 320u + 100000u) << i;
  }
  EXPECT_EQ(stalls, 2u + 2u) << "after bytes 100 and 200 of each DT1";
}
