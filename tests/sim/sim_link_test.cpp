// The simulated synthesizer behind the MidiLink interface.
#include <gtest/gtest.h>

#include "host/sim_link.h"
#include "machine/pc.h"
#include "rig/rig.h"
#include "rig/sim_synth.h"
#include "sim_helpers.h"

namespace {

TEST(SimLink, HandsOutOnlyTheBytesThatHaveArrivedAndNamesTheNextTime) {
  rig::VirtualClock clock;
  auto link = host::make_sim_link(clock);
  std::string error;
  ASSERT_TRUE(link->open(error));
  EXPECT_EQ(link->next_event_us(), machine::kNever);
  uint64_t t = 100;
  for (uint8_t b : simtest::kRq1) {
    link->send(b, t);
    t += 320;
  }
  // The F7h starts at t - 320 and arrives at t; the answer starts 2 ms later.
  const uint64_t first = t + 2000 + 320;
  EXPECT_EQ(link->next_event_us(), first);
  std::vector<uint8_t> got;
  link->receive(first - 1, got);
  EXPECT_TRUE(got.empty());
  link->receive(first + 320, got);
  EXPECT_EQ(got, (std::vector<uint8_t>{0xF0, 0x41}));
  link->receive(first + 1000000, got);
  EXPECT_EQ(got.size(), 468u);
  EXPECT_EQ(link->next_event_us(), machine::kNever);
}

TEST(SimLink, OptionsReachTheModelAndTestsReachTheSynth) {
  rig::VirtualClock clock;
  sim::Options o;
  o.latency_us = 5000;
  o.no_answer = true;
  auto link = host::make_sim_link(clock, o);
  sim::Synth* synth = rig::synth_of(*link);
  ASSERT_NE(synth, nullptr);
  EXPECT_EQ(synth->options().latency_us, 5000u);
  link->send(0xC0, 0);
  link->send(0x07, 320);
  EXPECT_EQ(synth->memory().temp_name(), synth->memory().patch_name(7));
  rig::WireLink wire;
  EXPECT_EQ(rig::synth_of(wire), nullptr);
}

}  // namespace

namespace {

// Through the card in UART mode, on the machine's virtual clock.
TEST(SimLink, AnswersAGetPatchRequestThroughTheCard) {
  host::SimLink link;
  rig::Options options;
  options.link = &link;
  rig::Rig r(options);
  std::vector<uint8_t> got;
  auto h = r.run([&] {
    auto put = [](uint16_t port, uint8_t v) {
      while (pc::inp(0x331) & 0x40) {
      }
      pc::outp(port, v);
    };
    put(0x331, 0xFF);
    put(0x331, 0x3F);
    while (!(pc::inp(0x331) & 0x80)) pc::inp(0x330);  // the acknowledges
    for (uint8_t b : simtest::kRq1) put(0x330, b);
    pc::pause_ms(200);
    while (!(pc::inp(0x331) & 0x80)) got.push_back(pc::inp(0x330));
  });
  EXPECT_EQ(h.reason, machine::Halt::Reason::Returned);
  auto msgs = simtest::messages(got);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(simtest::checksum_good(msgs[0]));
  EXPECT_TRUE(simtest::checksum_good(msgs[1]));
  EXPECT_EQ(link.synth().counters().rq1, 1);
}

}  // namespace
