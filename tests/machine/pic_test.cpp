// The interrupt controller: mask x in service x request -> the line delivered, the end of
// interrupt, its two ports; and delivery on the machine by mask, flag and line.
#include "machine/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/pc.h"
#include "rig/rig.h"

namespace {

using machine::Pic;

TEST(Pic, PendingLineByMaskInServiceAndRequests) {
  struct Case {
    const char* name;
    uint8_t mask, in_service, requests;
    int line;  // -1: none
  };
  const Case cases[] = {
      {"nothing requested", 0x00, 0x00, 0x00, -1},
      {"line 2, unmasked", 0xFB, 0x00, 0x04, 2},
      {"line 2, masked", 0xFF, 0x00, 0x04, -1},
      {"line 7 under the BIOS mask", 0xFC, 0x00, 0x80, -1},
      {"lowest line first", 0x00, 0x00, 0x84, 2},
      {"a masked line does not hide an unmasked one", 0x04, 0x00, 0x84, 7},
      {"the same line in service", 0x00, 0x04, 0x04, -1},
      {"a higher-priority line in service", 0x00, 0x02, 0x04, -1},
      {"a lower-priority line in service", 0x00, 0x08, 0x04, 2},
  };
  for (const Case& c : cases) {
    Pic pic;
    pic.mask = c.mask;
    pic.in_service = c.in_service;
    for (int line = 0; line < 8; ++line)
      if (c.requests & (1u << line)) pic.raise(line);
    EXPECT_EQ(pic.pending_line(), c.line) << c.name;
  }
}

TEST(Pic, ADeviceLineRequestsWhileItsDeviceHoldsIt) {
  Pic pic;
  pic.mask = 0x00;
  bool held = false;
  pic.connect(5, [&] { return held; });
  EXPECT_EQ(pic.requests(), 0);
  held = true;
  EXPECT_EQ(pic.requests(), 0x20);
  EXPECT_EQ(pic.pending_line(), 5);
  pic.accept(5);
  EXPECT_EQ(pic.requests(), 0x20) << "a device's line stays up until the device lets it go";
  EXPECT_EQ(pic.pending_line(), -1) << "in service";
}

TEST(Pic, AcceptTakesTheLatchedRequestAndEndOfInterruptFreesTheHighestInService) {
  Pic pic;
  pic.raise(3);
  pic.accept(3);
  EXPECT_EQ(pic.latched, 0);
  EXPECT_EQ(pic.in_service, 0x08);
  pic.in_service = 0x0A;  // line 1 came in over line 3
  pic.end_of_interrupt();
  EXPECT_EQ(pic.in_service, 0x08);
  pic.end_of_interrupt();
  EXPECT_EQ(pic.in_service, 0x00);
  pic.end_of_interrupt();  // nothing in service: nothing to do
  EXPECT_EQ(pic.in_service, 0x00);
}

TEST(Pic, PortsReadTheRequestsAndTheMaskAndTakeOnlyTheEndOfInterruptCommand) {
  Pic pic;
  machine::IoPorts ports;
  pic.map_ports(ports);
  EXPECT_EQ(ports.read(0x21), 0xFC);
  ports.write(0x21, 0x7B);
  EXPECT_EQ(pic.mask, 0x7B);
  pic.raise(2);
  pic.raise(6);
  EXPECT_EQ(ports.read(0x20), 0x44);
  pic.in_service = 0x04;
  ports.write(0x20, 0x60);  // a specific end of interrupt: not understood
  EXPECT_EQ(pic.in_service, 0x04);
  ports.write(0x20, 0x20);
  EXPECT_EQ(pic.in_service, 0x00);
}

// ---- On the machine: the card's line through the controller to the CPU.

constexpr uint16_t kData = 0x330, kStatus = 0x331;

std::vector<uint8_t> g_isr_bytes;
void record_isr() {
  g_isr_bytes.push_back(pc::inp(kData));
  pc::outp(0x20, 0x20);
}

TEST(PicOnTheMachine, DeliveryByMaskFlagAndLine) {
  struct Case {
    const char* name;
    uint8_t mask;
    bool flag;
    int line;
    bool delivered;
  };
  const Case cases[] = {
      {"unmasked, flag set", 0xFB, true, 2, true},     {"line masked", 0xFF, true, 2, false},
      {"flag clear", 0xFB, false, 2, false},           {"level 7 unmasked", 0x7F, true, 7, true},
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

TEST(PicOnTheMachine, InServiceLineBlocksUntilEndOfInterrupt) {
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

}  // namespace
