// The synthesizer's memory on start: names in its character code, 7-bit data, repeatable.
#include <gtest/gtest.h>

#include <set>

#include "d50/parameter_facts.h"
#include "sim/memory.h"
#include "sim/options.h"

namespace {

TEST(SimMemory, NameCodesMatchTheSynthesizersTable) {
  const std::string chars = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890-";
  for (int code = 0; code < 64; ++code) {
    EXPECT_EQ(sim::decode_name_char(uint8_t(code)), chars[size_t(code)]) << code;
    EXPECT_EQ(sim::encode_name_char(chars[size_t(code)]), code) << code;
  }
  EXPECT_EQ(sim::encode_name_char('!'), 0) << "outside the set: a space";
}

TEST(SimMemory, FactoryBankHasDistinctEncodedNamesAndOnlySevenBitData) {
  sim::Memory m;
  std::set<std::string> names;
  for (size_t p = 0; p < sim::kPatches; ++p) {
    const std::string name = m.patch_name(p);
    EXPECT_EQ(name, sim::factory_name(p));
    EXPECT_EQ(name.size(), 18u);
    EXPECT_NE(name[0], ' ') << p;
    names.insert(name);
    for (size_t i = 0; i < 18; ++i) EXPECT_LT(m.bank[p * 448 + 384 + i], 64) << p;
  }
  EXPECT_EQ(names.size(), 64u);
  for (uint8_t b : m.bank) ASSERT_LT(b, 0x80);
  EXPECT_EQ(m.temp_name(), m.patch_name(0)) << "the temporary area starts as patch 0";
}

TEST(SimMemory, FactoryBankHoldsEveryParameterWithinItsRange) {
  sim::Memory m;
  for (size_t p = 0; p < sim::kPatches; ++p)
    for (int k = 0; k < 448; ++k) {
      const int max = d50_facts::max_at(k);
      if (max == d50_facts::kNotAParameter) continue;
      ASSERT_LE(m.bank[p * 448 + size_t(k)], max) << "patch " << p << " byte " << k;
    }
}

TEST(SimMemory, EveryStartHoldsTheSameBankAndResetRestoresIt) {
  sim::Memory a, b;
  EXPECT_EQ(a.bank, b.bank);
  a.bank[1000] ^= 1;
  a.temp[3] ^= 1;
  a.factory_reset();
  EXPECT_EQ(a.bank, b.bank);
  EXPECT_EQ(a.temp, b.temp);
}

}  // namespace

namespace {

TEST(SimOptions, ParsesEachWordAndRejectsUnknownOrOutOfRangeWithoutChanging) {
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::parse_options("latency-ms=5,bad-sum=3,cut=7,usb,seed=9,whole,channel=2,no-rjc", o, error)) << error;
  EXPECT_EQ(o.latency_us, 5000u);
  EXPECT_EQ(o.bad_checksum_packet, 3);
  EXPECT_EQ(o.cut_short_packet, 7);
  EXPECT_TRUE(o.usb_bursts && o.whole_messages);
  EXPECT_FALSE(o.reject_bad_dat);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_EQ(o.channel, 1);
  ASSERT_TRUE(
      sim::parse_options("ack-latency-ms=40,latency-jitter-ms=9,busy-ms=300,reject=135,err=0,silent=4,"
                         "stall-every=64,stall-ms=100,frame-us=16000,fault-times=3",
                         o, error))
      << error;
  EXPECT_EQ(o.ack_latency_us, 40000u);
  EXPECT_EQ(o.reply_latency_us, sim::kSameLatency);
  EXPECT_EQ(o.latency_jitter_us, 9000u);
  EXPECT_EQ(o.busy_us, 300000u);
  EXPECT_EQ(o.reject_packet, 135);
  EXPECT_EQ(o.err_packet, 0);
  EXPECT_EQ(o.silent_packet, 4);
  EXPECT_EQ(o.stall_every, 64);
  EXPECT_EQ(o.stall_us, 100000u);
  EXPECT_EQ(o.usb_frame_us, 16000u);
  EXPECT_EQ(o.fault_times, 3);
  for (const char* bad :
       {"latency", "bad-sum=x", "channel=17", "bogus", "cut-after=-1", "stall-every=0", "reject=-1", "fault-times=0"}) {
    sim::Options p;
    EXPECT_FALSE(sim::parse_options(bad, p, error)) << bad;
    EXPECT_EQ(p.latency_us, 2000u) << bad;
  }
}

}  // namespace

namespace {

// A bank built from values a test chose, each at the byte the parameter list gives: patch
// p's block b starts at 448p + 64b.
TEST(SimMemory, SetValuePutsEachChosenValueAtItsByteAndRefusesWhatTheTableDoes) {
  sim::Memory m;
  std::string error;
  ASSERT_TRUE(m.set_value("3:upper.common.structure=4", error)) << error;  // shown 1-7, stored 0-6
  ASSERT_TRUE(m.set_value("64:lower.p2.tva.level=100", error)) << error;
  ASSERT_TRUE(m.set_value("12:patch.keymode=split", error)) << error;
  ASSERT_TRUE(m.set_value("1:upper.p1.wg.pitch.fine=-50", error)) << error;
  ASSERT_TRUE(m.set_value("all:patch.reverb.type=5", error)) << error;
  ASSERT_TRUE(m.set_value("7:patch.name=Fat Saw Lead", error)) << error;
  EXPECT_EQ(m.bank[2 * 448 + 2 * 64 + 10], 3);
  EXPECT_EQ(m.bank[63 * 448 + 4 * 64 + 35], 100);
  EXPECT_EQ(m.bank[11 * 448 + 6 * 64 + 18], 2);
  EXPECT_EQ(m.bank[0 * 448 + 0 * 64 + 1], 0);
  for (int p = 0; p < 64; ++p) EXPECT_EQ(m.bank[p * 448 + 6 * 64 + 30], 4) << p;
  EXPECT_EQ(m.patch_name(6), "Fat Saw Lead      ");

  const sim::BankArea before = m.bank;
  for (const char* bad :
       {"65:patch.volume=1", "0:patch.volume=1", "x:patch.volume=1", "3:upper.p3.tvf.cutoff=1",
        "3:upper.common.structure=8", "3:upper.p1.tvf.cutoff", "patch.volume=1", "3:patch.name=Fat_Saw"}) {
    error.clear();
    EXPECT_FALSE(m.set_value(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  EXPECT_TRUE(m.bank == before) << "a refused value changed the bank";
}

}  // namespace
