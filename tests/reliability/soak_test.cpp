// Long runs against the simulated synthesizer on the virtual clock, all in one program:
// 1,000 get and send cycles and 50 bulk dump and load cycles. Nothing may drift, go stale
// or be lost on the way: each cycle checks what came over, and the bank is the
// synthesizer's own at the end. The sanitizer build's leak check runs over them too.
#include <gtest/gtest.h>

#include <string>

#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/exchange_fixture.h"
#include "exchange/get_patch.h"
#include "exchange/send_patch.h"
#include "host/sim_link.h"
#include "midi/mpu401.h"

namespace {

using namespace syxbox;
using namespace xtest;
using Reason = machine::Halt::Reason;

constexpr uint64_t kHours = 3600ull * 1000000;

rig::Options soak_options(machine::MidiLink& link) {
  rig::Options o;
  o.link = &link;
  o.virtual_time_limit_us = 3 * kHours;
  return o;
}

void expect_ring_empty_and_in_bounds() {
  const MidiDriverState s = midi_driver_state();
  EXPECT_EQ(s.rx_count, 0);
  EXPECT_GE(s.rx_read_pos, 0);
  EXPECT_LT(s.rx_read_pos, kRxRingSize);
  EXPECT_EQ(s.rx_read_pos, s.rx_write_pos);
}

TEST(Soak, ThousandGetAndSendCyclesEachBringBackWhatWasLastSent) {
  host::SimLink link;
  rig::Rig r(soak_options(link));
  sim::Synth& synth = link.synth();
  sim::TempArea expected = synth.temp();
  int cycles = 0;
  std::string fault;
  const machine::Halt h = r.run([&] {
    open_for_receiving();
    for (; cycles < 1000; ++cycles) {
      if (get_patch() != 1) return void(fault = "get patch failed");
      rx_to_rows();
      for (int k = 0; k < 448; ++k)
        if (patch_rows[k / 64][k % 64] != expected[k]) return void(fault = "byte " + std::to_string(k) + " stale");
      // A different byte changed each time, so a send that did not arrive shows at once.
      const int k = (cycles * 37) % 448;
      patch_rows[k / 64][k % 64] = expected[k] = static_cast<uint8_t>((expected[k] + 1) & 0x7F);
      rows_to_tx();
      send_patch();
    }
  });
  ASSERT_EQ(h.reason, Reason::Returned);
  EXPECT_EQ(fault, "") << "cycle " << cycles;
  EXPECT_EQ(cycles, 1000);
  EXPECT_TRUE(synth.temp() == expected);
  expect_ring_empty_and_in_bounds();
}

// The go, typed once the prompt is up: a key typed before it is no answer to it.
void go_at_the_prompt(rig::Rig& r) {
  r.term.key_when([&r] { return r.screen_contains("3. Now press any key on PC to receive data"); }, 'g');
}

TEST(Soak, FiftyDumpAndLoadCyclesLeaveTheBankAsItWas) {
  host::SimLink link;
  rig::Rig r(soak_options(link));
  sim::Synth& synth = link.synth();
  const sim::BankArea original = synth.bank();
  int cycles = 0;
  std::string fault;
  const machine::Halt h = r.run([&] {
    open_for_receiving();
    for (; cycles < 50; ++cycles) {
      go_at_the_prompt(r);
      if (bulk_dump(bank_image) != 1) return void(fault = "bulk dump failed");
      for (int p = 0; p < kSlotCount; ++p)
        for (int i = 0; i < (p == 135 ? 128 : 256); ++i)
          if (bank_slot(p)[3 + i] != original[p * 256 + i])
            return void(fault = "image differs in slot " + std::to_string(p));
      synth.bank().fill(0);  // so that only the load can bring it back
      pc::pause_ms(2000);
      go_at_the_prompt(r);
      if (bulk_load(bank_image) != 1) return void(fault = "bulk load failed");
      if (!(synth.bank() == original)) return void(fault = "the synthesizer's bank differs after the load");
      pc::pause_ms(2000);
    }
  });
  ASSERT_EQ(h.reason, Reason::Returned);
  EXPECT_EQ(fault, "") << "cycle " << cycles;
  EXPECT_EQ(cycles, 50);
  EXPECT_TRUE(synth.bank() == original);
  EXPECT_EQ(synth.counters().dat_bad, 0);
  expect_ring_empty_and_in_bounds();
}

}  // namespace
