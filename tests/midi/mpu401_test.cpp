#include "midi/mpu401.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/pc.h"
#include "rig/faulty_card.h"
#include "rig/rig.h"
#include "rig/run_returns.h"

namespace syxbox {
namespace {

std::vector<int> drain() {
  std::vector<int> out;
  for (int b = midi_get(); b != -1; b = midi_get()) out.push_back(b);
  return out;
}

// Open at level 2, queue received bytes, UART mode: the state start-up leaves.
void open_for_receiving() {
  ASSERT_EQ(midi_open(kMpuBase, 2), 1);
  midi_set_handler(enqueue_byte);
  midi_uart();
}

TEST(MidiQueue, EmptyQueueGivesMinusOneAndStaysPut) {
  rig::Rig r;
  run_returns(r, [] {
    EXPECT_EQ(midi_get(), -1);
    const MidiDriverState s = midi_driver_state();
    EXPECT_EQ(s.rx_count, 0);
    EXPECT_EQ(s.rx_read_pos, 0);
    EXPECT_EQ(s.rx_write_pos, 0);
  });
}

TEST(MidiQueue, BytesComeBackInOrderAcrossTheRingEnd) {
  rig::Rig r;
  run_returns(r, [] {
    // Move both positions off the ring's start so that a full queue wraps.
    for (int i = 0; i < 300; ++i) enqueue_byte(0);
    ASSERT_EQ(drain().size(), 300u);
    std::vector<int> in;
    for (int i = 0; i < kRxRingSize; ++i) {
      in.push_back((i * 7) & 0xFF);
      enqueue_byte(static_cast<uint8_t>(in.back()));
    }
    EXPECT_EQ(midi_driver_state().rx_count, kRxRingSize);
    EXPECT_EQ(drain(), in);
    EXPECT_EQ(midi_get(), -1);
    EXPECT_EQ(midi_driver_state().rx_read_pos, 300);
    EXPECT_EQ(midi_driver_state().rx_write_pos, 300);
  });
}

TEST(MidiQueue, FullRingDropsTheNewByteWithoutOverrunningTheCount) {
  rig::Rig r;
  run_returns(r, [] {
    for (int i = 0; i < kRxRingSize; ++i) enqueue_byte(static_cast<uint8_t>(i & 0x7F));
    enqueue_byte(0xAA);
    EXPECT_EQ(midi_driver_state().rx_count, kRxRingSize);
    const std::vector<int> out = drain();
    ASSERT_EQ(out.size(), static_cast<size_t>(kRxRingSize));
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), (kRxRingSize - 1) & 0x7F);
  });
}

TEST(MidiQueue, ByteFFIsReturnedAs255NotAsEmpty) {
  rig::Rig r;
  run_returns(r, [] {
    enqueue_byte(0xFF);
    EXPECT_EQ(midi_get(), 255);
    EXPECT_EQ(midi_get(), -1);
  });
}

TEST(MidiQueue, FlushEmptiesTheQueueAndEnablesInterrupts) {
  rig::Rig r;
  run_returns(r, [] {
    for (int i = 0; i < 5; ++i) enqueue_byte(0x40);
    (void)midi_get();
    pc::disable();
    midi_flush();
    EXPECT_TRUE(pc::interrupts_enabled());
    EXPECT_EQ(midi_get(), -1);
    const MidiDriverState s = midi_driver_state();
    EXPECT_EQ(s.rx_count, 0);
    EXPECT_EQ(s.rx_read_pos, 0);
    EXPECT_EQ(s.rx_write_pos, 0);
  });
}

TEST(MidiReceive, ArrivingBytesReachTheQueueInOrderWithEndOfInterrupt) {
  rig::Rig r;
  const std::vector<uint8_t> message = {0xF0, 0x41, 0x00, 0x14, 0x12, 0xFF, 0xF7};
  run_returns(r, [&] {
    open_for_receiving();
    r.wire.arrive(r.now_us() + 1000, message);
    pc::pause_ms(10);
    EXPECT_EQ(drain(), std::vector<int>(message.begin(), message.end()));
    EXPECT_EQ(r.pc->pic().in_service, 0);
  });
}

TEST(MidiReceive, PollingGetAloneLetsTheBytesIn) {
  rig::Rig r;
  run_returns(r, [&] {
    open_for_receiving();
    r.wire.arrive(r.now_us() + 2000, {0x42});
    int got = -1;
    for (int i = 0; i < 10000 && got == -1; ++i) got = midi_get();
    EXPECT_EQ(got, 0x42);
  });
}

TEST(MidiReceive, DiscardHandlerTakesBytesFromTheCardButQueuesNothing) {
  rig::Rig r;
  run_returns(r, [&] {
    open_for_receiving();
    midi_set_handler(discard_byte);
    r.wire.arrive(r.now_us() + 1000, {0x90, 0x3C, 0x40});
    pc::pause_ms(10);
    EXPECT_EQ(midi_driver_state().rx_count, 0);
    EXPECT_EQ(midi_get(), -1);
    EXPECT_TRUE(r.pc->mpu()->data_in.empty());
  });
}

int foreign_interrupts = 0;
void foreign_handler() { ++foreign_interrupts; }  // ends nothing, to show no EOI came

TEST(MidiReceive, InterruptWithNoDataGoesToThePreviousHandlerWithoutEndOfInterrupt) {
  rig::Rig r;
  foreign_interrupts = 0;
  run_returns(r, [&] {
    pc::set_vector(0x0A, foreign_handler);
    open_for_receiving();
    ASSERT_EQ(foreign_interrupts, 0);
    ASSERT_TRUE(r.pc->mpu()->data_in.empty());
    r.pc->raise_irq(2);
    pc::yield();
    EXPECT_EQ(foreign_interrupts, 1);
    EXPECT_EQ(r.pc->pic().in_service & 0x04, 0x04);
    EXPECT_EQ(midi_driver_state().rx_count, 0);
  });
}

TEST(MidiCommand, DataAheadOfTheAcknowledgeReachesTheHandlerInOrder) {
  for (const bool enabled_before : {true, false}) {
    SCOPED_TRACE(enabled_before ? "interrupts enabled" : "interrupts disabled");
    rig::Rig r;
    run_returns(r, [&] {
      midi_set_handler(enqueue_byte);
      if (!enabled_before) pc::disable();
      // Already in the card when the command goes out: the acknowledge comes after them.
      r.pc->mpu()->data_in = {0x90, 0x3C, 0x7F};
      EXPECT_EQ(midi_command(0xFF), 1);
      EXPECT_EQ(pc::interrupts_enabled(), enabled_before);
      pc::enable();
      EXPECT_EQ(drain(), (std::vector<int>{0x90, 0x3C, 0x7F}));
      EXPECT_TRUE(r.pc->mpu()->data_in.empty());
    });
  }
}

TEST(MidiCommand, UnacknowledgedCommandFailsAndRestoresTheInterruptFlag) {
  for (const bool enabled_before : {true, false}) {
    SCOPED_TRACE(enabled_before ? "interrupts enabled" : "interrupts disabled");
    rig::DeafCard deaf;
    rig::Rig r({.card_device = &deaf});
    run_returns(r, [&] {
      if (!enabled_before) pc::disable();
      EXPECT_EQ(midi_command(0x3F), 0);
      EXPECT_EQ(pc::interrupts_enabled(), enabled_before);
    });
  }
}

TEST(MidiCommand, CardNeverReadyMakesPutAndCommandGiveUpAfter65535StatusReads) {
  rig::NeverReadyCard never_ready;
  rig::Rig r({.card_device = &never_ready});
  run_returns(r, [&] {
    uint64_t t0 = r.now_us();
    EXPECT_EQ(midi_put(0x90), 0);
    // One status read costs the machine 1 us: the wait is the original PC's 65 ms.
    EXPECT_GE(r.now_us() - t0, 65535u);
    EXPECT_LT(r.now_us() - t0, 66000u);
    t0 = r.now_us();
    EXPECT_EQ(midi_command(0xFF), 0);
    EXPECT_GE(r.now_us() - t0, 65535u);
    EXPECT_LT(r.now_us() - t0, 66000u);
    EXPECT_TRUE(pc::interrupts_enabled());
  });
  EXPECT_TRUE(r.wire.sent.empty());
}

TEST(MidiPut, BytesGoOutInOrderPacedAtTheMidiRate) {
  rig::Rig r;
  run_returns(r, [] {
    open_for_receiving();
    for (uint8_t b : {0x90, 0x3C, 0x40}) EXPECT_EQ(midi_put(b), 1);
  });
  ASSERT_EQ(r.wire.sent_bytes(), (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
  EXPECT_GE(r.wire.sent[1].t_us - r.wire.sent[0].t_us, machine::Mpu401Card::kByteWireUs);
  EXPECT_GE(r.wire.sent[2].t_us - r.wire.sent[1].t_us, machine::Mpu401Card::kByteWireUs);
}

TEST(MidiOpen, SuccessInstallsTheRoutineDropsTheVersionAndSelectsDiscard) {
  rig::Rig r;
  run_returns(r, [&] {
    const pc::Handler before = pc::get_vector(0x0A);
    ASSERT_EQ(midi_open(kMpuBase, 2), 1);
    const MidiDriverState s = midi_driver_state();
    EXPECT_TRUE(s.interface_open);
    EXPECT_EQ(s.receive_handler, &discard_byte);
    EXPECT_EQ(s.rx_count, 0);
    EXPECT_EQ(s.data_port, 0x330);
    EXPECT_EQ(s.status_port, 0x331);
    EXPECT_EQ(s.command_port, 0x331);
    EXPECT_EQ(pc::get_vector(0x0A), &midi_isr);
    EXPECT_EQ(r.pc->pic().mask & 0x04, 0);
    EXPECT_TRUE(pc::interrupts_enabled());
    // A second open changes nothing but the handler; close still puts the old vector back.
    midi_set_handler(enqueue_byte);
    EXPECT_EQ(midi_open(kMpuBase, 2), 1);
    EXPECT_EQ(midi_driver_state().receive_handler, &discard_byte);
    midi_close();
    EXPECT_EQ(pc::get_vector(0x0A), before);
    EXPECT_EQ(r.pc->pic().mask & 0x04, 0x04);
    EXPECT_FALSE(midi_driver_state().interface_open);
  });
}

TEST(MidiOpen, Level7UsesVector0FAndCloseMasksTheLineAgain) {
  rig::Options o;
  o.card_irq = 7;
  rig::Rig r(o);
  run_returns(r, [&] {
    const pc::Handler before = pc::get_vector(0x0F);
    const uint8_t mask_before = r.pc->pic().mask;
    ASSERT_EQ(mask_before & 0x80, 0x80);
    ASSERT_EQ(midi_open(kMpuBase, 7), 1);
    EXPECT_EQ(midi_driver_state().irq_vector, 0x0F);
    EXPECT_EQ(midi_driver_state().irq_enable_mask, 0x7F);
    EXPECT_EQ(pc::get_vector(0x0F), &midi_isr);
    EXPECT_EQ(r.pc->pic().mask, mask_before & 0x7F);
    midi_close();
    EXPECT_EQ(r.pc->pic().mask, mask_before);
    EXPECT_EQ(pc::get_vector(0x0F), before);
  });
}

TEST(MidiOpen, NoAnswerClosesTheDriverAgain) {
  struct Case {
    const char* name;
    bool card;
    bool no_version_byte;
  };
  for (const Case c : {Case{"version byte never comes", true, true}, Case{"no card", false, false}}) {
    SCOPED_TRACE(c.name);
    rig::NoVersionCard no_version;
    rig::Options o;
    o.card = c.card;
    if (c.no_version_byte) o.card_device = &no_version;
    rig::Rig r(o);
    run_returns(r, [&] {
      const pc::Handler before = pc::get_vector(0x0A);
      const uint8_t mask_before = r.pc->pic().mask;
      const uint64_t t0 = r.now_us();
      EXPECT_EQ(midi_open(kMpuBase, 2), 0);
      // 10000 queue polls, each a machine turn of about 1 us.
      EXPECT_GE(r.now_us() - t0, 10000u);
      EXPECT_FALSE(midi_driver_state().interface_open);
      EXPECT_EQ(midi_driver_state().receive_handler, &discard_byte);
      EXPECT_EQ(r.pc->pic().mask, mask_before);
      EXPECT_EQ(pc::get_vector(0x0A), before);
    });
  }
}

}  // namespace
}  // namespace syxbox
