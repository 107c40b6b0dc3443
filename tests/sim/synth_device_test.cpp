// The simulated synthesizer as a unit of its own: system exclusive for another device byte
// is not for it, and what it sends carries its own.
#include <gtest/gtest.h>

#include "sim/options.h"
#include "sim_helpers.h"

namespace {

using namespace simtest;
using Bytes = std::vector<uint8_t>;

Bytes on_device(Bytes m, uint8_t device) {
  m[2] = device;
  return m;
}

TEST(SynthDevice, AnswersOnItsOwnDeviceByteAloneAndWithIt) {
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::parse_options("device=5", o, error)) << error;
  ASSERT_EQ(o.device, 0x04);
  EXPECT_EQ(o.channel, 0x04) << "a unit's channel is its number";
  sim::Options apart;
  ASSERT_TRUE(sim::parse_options("channel=2,device=5", apart, error)) << error;
  EXPECT_EQ(apart.channel, 0x01);
  struct Case {
    const char* what;
    Bytes request;
    size_t answers;
  };
  const Case cases[] = {
      {"RQ1 to the factory unit", kRq1, 0},        {"RQ1 to unit 16", on_device(kRq1, 0x0F), 0},
      {"RQ1 to unit 5", on_device(kRq1, 0x04), 2}, {"WSD to unit 5", on_device(kWsd, 0x04), 1},
      {"RQD to unit 5", on_device(kRqd, 0x04), 1},
  };
  for (const Case& c : cases) {
    sim::Synth s(o);
    send_paced(s, c.request, 0);
    const auto out = messages(values(s.take_all_output()));
    ASSERT_EQ(out.size(), c.answers) << c.what;
    for (const Bytes& m : out) EXPECT_EQ(m[2], 0x04) << c.what;
  }
  // Data for another unit is not stored.
  sim::Synth s(o);
  const Bytes before(s.temp().begin(), s.temp().end());
  send_paced(s, data_msg(0x12, 0, 0, 0, Bytes(256, 0x11)), 0);
  EXPECT_EQ(Bytes(s.temp().begin(), s.temp().end()), before);
  send_paced(s, on_device(data_msg(0x12, 0, 0, 0, Bytes(256, 0x11)), 0x04), 0);
  EXPECT_EQ(Bytes(s.temp().begin(), s.temp().begin() + 256), Bytes(256, 0x11));
  for (const char* bad : {"device=0", "device=17", "device=x"}) EXPECT_FALSE(sim::parse_options(bad, o, error)) << bad;
}

}  // namespace
