// The port table: a port no device holds reads FFh and takes writes without effect; a port
// registered again goes to its last device.
#include "machine/io_ports.h"

#include <gtest/gtest.h>

namespace {

TEST(IoPorts, UnheldPortsReadFFAndRegisteredOnesReachTheirDevice) {
  machine::IoPorts ports;
  uint8_t first = 0, second = 0;
  EXPECT_EQ(ports.read(0x330), 0xFF);
  ports.write(0x330, 0x12);  // nobody there: nothing happens
  ports.map(
      0x330, [] { return uint8_t{0x00}; }, [&](uint8_t v) { first = v; });
  ports.map(
      0x331, [] { return uint8_t{0x80}; }, nullptr);
  EXPECT_EQ(ports.read(0x330), 0x00) << "00h is a value, not an empty port";
  EXPECT_EQ(ports.read(0x331), 0x80);
  EXPECT_EQ(ports.read(0x332), 0xFF);
  ports.write(0x330, 0x34);
  ports.write(0x331, 0x56);  // a read-only port
  EXPECT_EQ(first, 0x34);
  ports.map(0x330, nullptr, [&](uint8_t v) { second = v; });
  ports.write(0x330, 0x78);
  EXPECT_EQ(first, 0x34);
  EXPECT_EQ(second, 0x78);
  EXPECT_EQ(ports.read(0x330), 0xFF) << "a write-only port reads as an open bus";
}

}  // namespace
