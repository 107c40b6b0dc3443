// The emulated PC as a whole: its bus, the equipment word, the standard streams, the timer
// and the link; each device has a file of its own.
#include <gtest/gtest.h>

#include "machine/pc.h"
#include "rig/rig.h"

namespace {

constexpr uint16_t kData = 0x330, kStatus = 0x331;

TEST(MachineBus, UnmappedPortsAndAbsentCardReadFF) {
  rig::Rig r({.card = false});
  r.run([] {
    EXPECT_EQ(pc::inp(0x300), 0xFF);
    EXPECT_EQ(pc::inp(kStatus), 0xFF);  // no card: never ready, no data
    EXPECT_EQ(pc::inp(kData), 0xFF);
  });
}

void record_isr();
std::vector<uint8_t> g_isr_bytes;
void record_isr() {
  g_isr_bytes.push_back(pc::inp(kData));
  pc::outp(0x20, 0x20);
}

TEST(MachineEquipment, DisplayTypeFromTerminalAndOption) {
  struct {
    bool mono, colours;
    int expected;
  } cases[] = {{false, true, 2}, {true, true, 3}, {false, false, 3}};
  for (const auto& c : cases) {
    rig::Rig r({.mono = c.mono, .colours = c.colours});
    r.run([&] {
      pc::Regs regs;
      pc::int86(0x11, regs);
      EXPECT_EQ((regs.ax >> 4) & 3, c.expected);
    });
  }
}

TEST(MachineStreams, StderrHeldUntilTheScreenIsGivenBack) {
  rig::Rig r;
  const auto h = r.run([] {
    pc::Regs regs;
    pc::int86(0x11, regs);  // takes the screen
    pc::write_stderr("late\r\n", 6);
    pc::terminate_program(3);
  });
  EXPECT_EQ(h.status, 3);
  EXPECT_EQ(h.reason, machine::Halt::Reason::Terminate);
  EXPECT_EQ(r.pc->stderr_text(), "late\r\n");
  EXPECT_FALSE(r.term.taken());
}

TEST(MachineStreams, ScreenTextIsPrintedWhenTheScreenWasNeverTaken) {
  rig::Rig r;
  r.run([] {
    uint8_t* v = pc::video_memory(pc::kColourVideoSegment);
    const char msg[] = "Hello";
    for (int i = 0; i < 5; ++i) v[i * 2] = static_cast<uint8_t>(msg[i]);
    pc::exit_program(0);
  });
  EXPECT_EQ(r.pc->stdout_text(), "Hello\n");
}

TEST(MachineStreams, NoTerminalHaltsWithStatus2) {
  rig::Rig r;
  r.term.can_take = false;
  const auto h = r.run([] {
    pc::Regs regs;
    pc::int86(0x33, regs);
  });
  EXPECT_EQ(h.status, 2);
  EXPECT_NE(r.pc->stderr_text().find("not a terminal"), std::string::npos);
}

TEST(MachineTimer, PauseLetsInterruptsLandAndTakesItsTime) {
  rig::Rig r;
  g_isr_bytes.clear();
  r.wire.arrive(5000, {1, 2, 3});
  r.run([&] {
    pc::outp(kStatus, 0x3F);
    while (!(pc::inp(kStatus) & 0x80)) pc::inp(kData);
    pc::set_vector(0x0A, record_isr);
    pc::outp(0x21, 0xFB);
    const uint64_t t0 = machine::current().now_us();
    pc::pause_ms(10);
    EXPECT_GE(machine::current().now_us() - t0, 10000u);
  });
  EXPECT_EQ(g_isr_bytes, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace

namespace {

// A link read through a descriptor costs a system call: it is read about once a
// millisecond however often the program calls the machine, and not more.
TEST(MachineLink, DescriptorLinkIsReadOnceAMillisecondNotAtEveryCall) {
  struct CountingLink : rig::WireLink {
    int wait_fd() const override { return 0; }
    void receive(uint64_t now_us, std::vector<uint8_t>& out) override {
      ++reads;
      rig::WireLink::receive(now_us, out);
    }
    int reads = 0;
  } link;
  rig::Rig r({.link = &link});
  r.run([&] {
    const int before = link.reads;
    for (int i = 0; i < 10000; ++i) pc::yield();  // 10 ms of 1 us calls
    EXPECT_GE(link.reads - before, 9);
    EXPECT_LE(link.reads - before, 11);
  });
}

}  // namespace
