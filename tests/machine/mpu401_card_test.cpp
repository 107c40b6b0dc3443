// The MPU-401 card: command x mode -> answer, the status bits, the data port's FIFO and
// what a read of it gives once empty, and the transmitter's wire time on the bus.
#include "machine/mpu401_card.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/pc.h"
#include "rig/rig.h"

namespace {

using machine::Mpu401Card;

constexpr uint16_t kData = 0x330, kStatus = 0x331;

std::vector<uint8_t> drain(Mpu401Card& card) {
  std::vector<uint8_t> out;
  while (!(card.status(0) & Mpu401Card::kStatusNoData)) out.push_back(card.read_data());
  return out;
}

TEST(Mpu401Card, CommandAnswersByMode) {
  struct Case {
    const char* name;
    bool uart_first;
    uint8_t command;
    std::vector<uint8_t> answer;
    bool uart_after;
  };
  const Case cases[] = {
      {"reset in intelligent mode", false, 0xFF, {0xFE}, false},
      {"uart command", false, 0x3F, {0xFE}, true},
      {"request version", false, 0xAC, {0xFE, 0x15}, false},
      {"other command acknowledged", false, 0x8A, {0xFE}, false},
      {"reset answered in uart mode", true, 0xFF, {0xFE}, false},
      {"uart mode ignores other commands", true, 0xAC, {}, true},
      {"uart mode ignores the uart command", true, 0x3F, {}, true},
  };
  for (const Case& c : cases) {
    Mpu401Card card;
    card.uart = c.uart_first;
    card.write_command(c.command);
    EXPECT_EQ(drain(card), c.answer) << c.name;
    EXPECT_EQ(card.uart, c.uart_after) << c.name;
  }
}

TEST(Mpu401Card, StatusBitsByFifoAndTransmitter) {
  struct Case {
    const char* name;
    bool data, busy;
    uint8_t status;
  };
  const Case cases[] = {
      {"empty and free", false, false, 0xBF},
      {"data and free", true, false, 0x3F},
      {"empty and busy", false, true, 0xFF},
      {"data and busy", true, true, 0x7F},
  };
  for (const Case& c : cases) {
    Mpu401Card card;
    card.uart = true;
    if (c.data) card.receive(0x00);
    rig::WireLink wire;
    if (c.busy) card.write_data(0x90, 1000, &wire);
    EXPECT_EQ(card.status(1000 + 319), c.status) << c.name;
    EXPECT_EQ(card.status(1000 + 320) & Mpu401Card::kStatusNotReady, 0) << c.name << ": free after 320 us";
  }
}

// FFh is a byte like any other: an empty FIFO is told by the status port, and its data
// port reads the last byte again.
TEST(Mpu401Card, EmptyFifoReadsTheLastByteAgainAndFFIsData) {
  Mpu401Card card;
  EXPECT_EQ(card.read_data(), 0xFF);
  card.uart = true;
  card.receive(0x42);
  card.receive(0xFF);
  EXPECT_EQ(card.read_data(), 0x42);
  EXPECT_FALSE(card.status(0) & Mpu401Card::kStatusNoData);
  EXPECT_EQ(card.read_data(), 0xFF);
  EXPECT_TRUE(card.status(0) & Mpu401Card::kStatusNoData);
  card.receive(0x17);
  EXPECT_EQ(card.read_data(), 0x17);
  EXPECT_EQ(card.read_data(), 0x17);
}

TEST(Mpu401Card, ReceivesOnlyInUartModeAndDropsWhatAFullFifoCannotHold) {
  Mpu401Card card;
  card.receive(0x90);
  EXPECT_FALSE(card.irq_asserted()) << "an intelligent-mode card passes no MIDI through";
  card.uart = true;
  for (size_t i = 0; i < 4096 + 3; ++i) card.receive(static_cast<uint8_t>(i & 0x7F));
  ASSERT_EQ(card.data_in.size(), 4096u);
  EXPECT_EQ(card.data_in.front(), 0x00);
  EXPECT_EQ(card.data_in.back(), static_cast<uint8_t>(4095 & 0x7F));
  EXPECT_TRUE(card.irq_asserted());
}

TEST(Mpu401Card, BytesWrittenWhileTheTransmitterIsBusyStartWhenItIsFree) {
  Mpu401Card card;
  rig::WireLink wire;
  card.write_data(0x90, 0, &wire);  // intelligent mode: not a MIDI byte
  card.uart = true;
  card.write_data(0x91, 1000, &wire);
  card.write_data(0x92, 1001, &wire);
  card.write_data(0x93, 5000, &wire);
  ASSERT_EQ(wire.sent.size(), 3u);
  EXPECT_EQ(wire.sent[0].value, 0x91);
  EXPECT_EQ(wire.sent[0].t_us, 1000u);
  EXPECT_EQ(wire.sent[1].t_us, 1320u);
  EXPECT_EQ(wire.sent[2].t_us, 5000u);
  EXPECT_EQ(card.tx_busy_until, 5320u);
}

// ---- The card on the machine's bus.

TEST(Mpu401CardOnTheBus, OutputHeldForItsWireTimeAndPassedOnlyInUartMode) {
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

std::vector<uint8_t> g_isr_bytes;
std::vector<uint64_t> g_isr_times;
void record_isr_time() {
  g_isr_times.push_back(machine::current().now_us());
  g_isr_bytes.push_back(pc::inp(kData));
  pc::outp(0x20, 0x20);
}

// The status loop's jump to the transmitter's end must stop at every byte on the way in:
// each interrupt lands when its byte has arrived, and the next byte goes out the moment
// the transmitter is free, as when the loop reads the port once a microsecond.
TEST(Mpu401CardOnTheBus, StatusLoopOnABusyTransmitterLetsEachArrivingByteLandOnItsTime) {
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

}  // namespace
