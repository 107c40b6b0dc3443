// The emulated PC's devices, by tables where the logic is a state machine.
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

struct CardCase {
  const char* name;
  bool uart_first;
  uint8_t command;
  std::vector<uint8_t> answer;
  bool uart_after;
};

TEST(MachineMpu401, CommandAnswersByMode) {
  const CardCase cases[] = {
      {"reset in intelligent mode", false, 0xFF, {0xFE}, false},
      {"uart command", false, 0x3F, {0xFE}, true},
      {"request version", false, 0xAC, {0xFE, 0x15}, false},
      {"other command acknowledged", false, 0x8A, {0xFE}, false},
      {"reset answered in uart mode", true, 0xFF, {0xFE}, false},
      {"uart mode ignores other commands", true, 0xAC, {}, true},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    r.pc->mpu()->uart = c.uart_first;
    std::vector<uint8_t> got;
    r.run([&] {
      pc::outp(kStatus, c.command);
      while (!(pc::inp(kStatus) & 0x80)) got.push_back(pc::inp(kData));
    });
    EXPECT_EQ(got, c.answer) << c.name;
    EXPECT_EQ(r.pc->mpu()->uart, c.uart_after) << c.name;
  }
}

TEST(MachineMpu401, OutputHeldForItsWireTimeAndPassedOnlyInUartMode) {
  rig::Rig r;
  r.run([&] {
    pc::outp(kData, 0x90);  // intelligent mode: not a MIDI byte
    pc::outp(kStatus, 0x3F);
    while (!(pc::inp(kStatus) & 0x80)) pc::inp(kData);
    pc::outp(kData, 0x91);
    const uint64_t written = r.now_us();
    EXPECT_TRUE(pc::inp(kStatus) & 0x40);  // busy right after the byte
    while (pc::inp(kStatus) & 0x40) {
    }
    // Free once its 320 us have passed, and not later than the read after that.
    EXPECT_GE(r.now_us() - written, 320u);
    EXPECT_LE(r.now_us() - written, 322u);
    pc::outp(kData, 0x92);
  });
  ASSERT_EQ(r.wire.sent.size(), 2u);
  EXPECT_EQ(r.wire.sent[0].value, 0x91);
  EXPECT_GE(r.wire.sent[1].t_us - r.wire.sent[0].t_us, 320u);
}

void record_isr();
std::vector<uint8_t> g_isr_bytes;
void record_isr() {
  g_isr_bytes.push_back(pc::inp(kData));
  pc::outp(0x20, 0x20);
}

struct PicCase {
  const char* name;
  uint8_t mask;
  bool flag;
  int line;
  bool delivered;
};

TEST(MachinePic, DeliveryByMaskFlagAndLine) {
  const PicCase cases[] = {
      {"unmasked, flag set", 0xFB, true, 2, true},
      {"line masked", 0xFF, true, 2, false},
      {"flag clear", 0xFB, false, 2, false},
      {"level 7 unmasked", 0x7F, true, 7, true},
      {"another line unmasked", 0xF7, true, 2, false},
  };
  for (const auto& c : cases) {
    rig::Rig r({.card_irq = c.line});
    g_isr_bytes.clear();
    r.wire.arrive(1000, {0x42});
    r.run([&] {
      pc::outp(kStatus, 0x3F);
      while (!(pc::inp(kStatus) & 0x80)) pc::inp(kData);  // the acknowledge
      pc::set_vector(static_cast<uint8_t>(8 + c.line), record_isr);
      pc::outp(0x21, c.mask);
      if (!c.flag) pc::disable();
      pc::pause_ms(2);
    });
    EXPECT_EQ(g_isr_bytes == std::vector<uint8_t>{0x42}, c.delivered) << c.name;
  }
}

TEST(MachinePic, InServiceLineBlocksUntilEndOfInterrupt) {
  rig::Rig r;
  static int entries;
  entries = 0;
  r.run([] {
    pc::set_vector(0x0A, [] { ++entries; });  // never sends the end of interrupt
    pc::outp(0x21, 0xFB);
    machine::current().raise_irq(2);
    pc::yield();
    machine::current().raise_irq(2);
    pc::yield();
    EXPECT_EQ(entries, 1);
    pc::outp(0x20, 0x20);
    EXPECT_EQ(entries, 2);
  });
}

TEST(MachineKeyboard, ExtendedKeysReadAsZeroThenScanCode) {
  rig::Rig r;
  r.term.ext_key(72);
  r.term.key('a');
  r.run([] {
    pc::Regs regs;
    regs.ax = 0x0100;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax, 72 << 8);  // waiting, not taken
    regs.ax = 0;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax, 72 << 8);
    regs.ax = 0;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax & 0xFF, 'a');
    regs.ax = 0x0100;
    pc::int86(0x16, regs);
    EXPECT_EQ(regs.ax, 0);
  });
}

TEST(MachineKeyboard, WaitingForAKeyWithNothingScriptedEndsTheRun) {
  rig::Rig r;
  const auto h = r.run([] {
    pc::Regs regs;
    pc::int86(0x16, regs);
  });
  EXPECT_EQ(h.reason, machine::Halt::Reason::InputExhausted);
}

TEST(MachineMouse, EachPollSeesAtMostOneChange) {
  rig::Rig r;
  r.term.mouse(80, 40, 1);
  r.term.mouse(80, 40, 0);
  std::vector<int> seen;
  r.run([&] {
    pc::Regs regs;
    pc::int86(0x33, regs);  // reset
    for (int i = 0; i < 3; ++i) {
      regs.ax = 3;
      pc::int86(0x33, regs);
      seen.push_back(regs.bx);
    }
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 0}));
}

TEST(MachineMouse, HideCounterShowsPointerOnlyAtZero) {
  rig::Rig r;
  r.run([] {
    pc::Regs regs;
    pc::int86(0x33, regs);
    auto call = [](uint16_t fn) {
      pc::Regs q;
      q.ax = fn;
      pc::int86(0x33, q);
    };
    auto& m = machine::current().mouse();
    EXPECT_EQ(m.hide_count, -1);
    call(1);
    call(1);  // a second show changes nothing
    EXPECT_EQ(m.hide_count, 0);
    call(2);
    call(2);
    call(1);
    EXPECT_EQ(m.hide_count, -1);
  });
}

TEST(MachineMouse, NoDriverLeavesRegistersUntouched) {
  rig::Rig r({.mouse = false});
  r.run([] {
    pc::Regs regs;
    regs.ax = 6;
    regs.bx = 0;
    pc::int86(0x33, regs);
    EXPECT_EQ(regs.ax, 6);
    regs.ax = 0;
    pc::int86(0x33, regs);
    EXPECT_EQ(regs.ax, 0);
  });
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

std::vector<uint64_t> g_isr_times;
void record_isr_time() {
  g_isr_times.push_back(machine::current().now_us());
  record_isr();
}

// The status loop's jump to the transmitter's end must stop at every byte on the way in:
// each interrupt lands when its byte has arrived, and the next byte goes out the moment
// the transmitter is free, as when the loop reads the port once a microsecond.
TEST(MachineMpu401, StatusLoopOnABusyTransmitterLetsEachArrivingByteLandOnItsTime) {
  rig::Rig r;
  g_isr_bytes.clear();
  g_isr_times.clear();
  uint64_t written = 0, freed = 0;
  r.run([&] {
    pc::outp(kStatus, 0x3F);
    while (!(pc::inp(kStatus) & 0x80)) pc::inp(kData);
    pc::set_vector(0x0A, record_isr_time);
    pc::outp(0x21, 0xFB);
    pc::outp(kData, 0x91);
    written = r.now_us();
    r.wire.arrive(written + 100, {1, 2}, 150);  // at +100 and +250, inside the byte's 320 us
    while (pc::inp(kStatus) & 0x40) {
    }
    freed = r.now_us();
    pc::outp(kData, 0x92);
  });
  EXPECT_EQ(g_isr_bytes, (std::vector<uint8_t>{1, 2}));
  ASSERT_EQ(g_isr_times.size(), 2u);
  EXPECT_EQ(g_isr_times[0], written + 100);
  EXPECT_EQ(g_isr_times[1], written + 250);
  EXPECT_EQ(freed, written + 320);
  ASSERT_EQ(r.wire.sent.size(), 2u);
  EXPECT_EQ(r.wire.sent[1].t_us, freed + 1);  // the write's own microsecond
}

// A screen that polls the keyboard sleeps once its polls have found nothing; woken by
// something that is not a key (here MIDI bytes), its very next empty poll sleeps again,
// not 64 polls later.
TEST(MachineKeyboard, PollingAfterAnEmptyWakeSleepsAtTheNextEmptyPoll) {
  rig::Rig r;
  for (int s = 1; s <= 5; ++s) r.wire.arrive(uint64_t(s) * 100000, {0x40});
  r.term.key('k', 600000);
  int polls = 0;
  r.run([&] {
    pc::outp(kStatus, 0x3F);
    pc::outp(0x21, 0xFB);  // the default routine takes each byte
    pc::Regs regs;
    do {
      regs.ax = 0x0100;
      pc::int86(0x16, regs);
      ++polls;
    } while (regs.ax == 0);
  });
  EXPECT_LE(polls, 64 + 5 + 1) << "each wake-up polled 64 times before sleeping again";
}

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
