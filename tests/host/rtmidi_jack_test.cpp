// The RtMidi link on a JACK server of the test's own, against syxbox-sim's ports and ports
// made here: which ports it takes, a request answered, a loss and a return.
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/jack_server.h"
#include "e2e/sim_process.h"
#include "host/rtmidi_link.h"
#include "rig/messages.h"

namespace {

#define START_JACK(server) \
  e2e::JackServer server;  \
  if (std::string why; !server.start(why)) GTEST_SKIP() << why

constexpr uint64_t kSecond = 1000000;

// RQ1 for the temporary area: 00-00-00, 448 bytes (03 40), checksum 3D.
const std::vector<uint8_t>& kRequest = msg::kRq1;
// Its answer: two DT1 messages, 256 and 192 data bytes, each with 9 bytes of frame and a sum.
constexpr size_t kAnswerBytes = (10 + 256) + (10 + 192);

// Receives on a real clock's wall time for up to `ms`, the link's clock starting at `t_us`.
std::vector<uint8_t> receive_for(host::RtMidiLink& link, uint64_t t_us, int ms, size_t want = SIZE_MAX) {
  std::vector<uint8_t> got;
  for (int waited = 0; waited < ms && got.size() < want; waited += 10) {
    link.receive(t_us, got);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

TEST(RtMidiJack, FindsTheSimulatorsTwoPortsAsOneDeviceAndIsAnswered) {
  START_JACK(jack);
  e2e::TempDir work;
  e2e::SimProcess sim;
  sim.use_rtmidi("D-50");
  ASSERT_TRUE(sim.start(work.path())) << sim.errors();

  host::RtMidiLink link("d-50");
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  // Its output is our input and the other way round; JACK gives them two client names.
  EXPECT_NE(link.input_port(), link.output_port());
  EXPECT_EQ(host::rtmidi_device_key(link.input_port()), "syxbox-sim:D-50");
  EXPECT_EQ(host::rtmidi_device_key(link.output_port()), "syxbox-sim:D-50");

  for (uint8_t b : kRequest) link.send(b, 0);
  const auto got = receive_for(link, 0, 3000, kAnswerBytes);
  ASSERT_EQ(got.size(), kAnswerBytes);
  EXPECT_EQ(got.front(), 0xF0);
  EXPECT_EQ(got[266], 0xF0);  // the second DT1 right after the first's F7
  EXPECT_EQ(got.back(), 0xF7);
  EXPECT_EQ(link.take_failure(), "");
}

// Until JACK no longer lists a port whose name holds `name` (up to 10 s on a busy machine).
void wait_until_port_gone(const std::string& name) {
  RtMidiIn probe(RtMidi::UNIX_JACK, "probe");
  for (int tries = 0; tries < 200; ++tries) {
    bool there = false;
    for (unsigned i = 0, n = probe.getPortCount(); i < n; ++i)
      there = there || probe.getPortName(i).find(name) != std::string::npos;
    if (!there) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(RtMidiJack, SimulatorGoneAndBackIsLostThenBackOnTheSameDevice) {
  START_JACK(jack);
  e2e::TempDir work;
  auto sim = std::make_unique<e2e::SimProcess>();
  sim->use_rtmidi("D-50");
  ASSERT_TRUE(sim->start(work.path(), {}, "first")) << sim->errors();
  host::RtMidiLink link("D-50");
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;

  sim->kill_now();
  wait_until_port_gone("syxbox-sim");  // the server drops its ports
  std::vector<uint8_t> got;
  link.receive(2 * kSecond, got);  // the once-a-second look
  ASSERT_TRUE(link.lost());
  EXPECT_EQ(link.take_failure(), "MIDI link lost: rtmidi:syxbox-sim:D-50: the port has gone");
  EXPECT_EQ(link.next_event_us(), 3 * kSecond);  // a real clock wakes for the next look
  // An operation starting looks at once; nobody there: it stays lost, silently, and the
  // next look is a second after this one.
  for (uint8_t b : kRequest) link.send(b, 2 * kSecond + 1);
  EXPECT_TRUE(link.lost());
  EXPECT_EQ(link.take_failure(), "");
  EXPECT_EQ(link.next_event_us(), 3 * kSecond + 1);

  e2e::SimProcess second;
  second.use_rtmidi("D-50");
  ASSERT_TRUE(second.start(work.path(), {}, "second")) << second.errors();
  link.receive(3 * kSecond, got);
  EXPECT_TRUE(link.lost()) << "looked again sooner than a second";
  link.receive(3 * kSecond + 1, got);
  ASSERT_FALSE(link.lost());
  EXPECT_EQ(link.take_failure(), "MIDI link back: rtmidi:syxbox-sim:D-50");
  for (uint8_t b : kRequest) link.send(b, 3 * kSecond);
  EXPECT_EQ(receive_for(link, 3 * kSecond, 3000, kAnswerBytes).size(), kAnswerBytes);
}

TEST(RtMidiJack, OnlyOneWayIsRefusedNotOpenedHalf) {
  START_JACK(jack);
  // A device with an output and no input: it could be sent nothing.
  RtMidiOut only_out(RtMidi::UNIX_JACK, "lonely");
  only_out.openVirtualPort("Keys");
  host::RtMidiLink link("Keys");
  std::string error;
  EXPECT_FALSE(link.open(error));
  EXPECT_NE(error.find("has only an input port matching \"Keys\""), std::string::npos) << error;
  std::vector<uint8_t> got;
  link.receive(5 * kSecond, got);
  EXPECT_FALSE(link.lost());  // never opened, so never looked for again
  EXPECT_EQ(link.take_failure(), "");
}

}  // namespace
