// A MIDI line shared with a clock or an active-sensing source: real-time bytes between
// and inside every message, as densely as one after each byte. No reader may store them,
// count them as header bytes or sum them, so every transfer still brings its data over
// byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/exchange_fixture.h"
#include "exchange/get_patch.h"
#include "host/sim_link.h"
#include "machine/pc.h"

namespace {

using namespace syxbox;
using namespace xtest;
using Reason = machine::Halt::Reason;

struct Line {
  const char* name;
  sim::Options options;
};

// Lines the round trip over the plain link does not already cover: real-time bytes at
// their densest, together with idle-time active sensing and with USB bursts.
std::vector<Line> realtime_lines() {
  std::vector<Line> lines;
  auto add = [&](const char* name, int every, uint64_t sensing_us, bool usb) {
    sim::Options o;
    o.realtime_every = every;
    o.active_sensing_us = sensing_us;
    o.usb_bursts = usb;
    lines.push_back({name, o});
  };
  add("a real-time byte after every byte", 1, 0, false);
  add("one after every second byte, and sensing on an idle line", 2, 1 * kMs, false);
  add("one after every fifth byte, through USB bursts", 5, 0, true);
  add("sensing only, every 300 us of idle line", 0, 300, false);
  return lines;
}

Bytes bank_area_of_image() {
  Bytes out;
  for (int p = 0; p < kSlotCount; ++p) {
    const int n = p == 135 ? 128 : 256;
    out.insert(out.end(), bank_slot(p) + 3, bank_slot(p) + 3 + n);
  }
  return out;
}

bool at(rig::Rig& r, int col, int row, const char* text) {
  return r.text(15 + col, 3 + row, static_cast<int>(std::string(text).size())) == text;
}

TEST(RealtimeLine, BankDumpAndLoadKeepEveryDataByteAndNoRealtimeByteInTheImage) {
  for (const Line& l : realtime_lines()) {
    host::SimLink link(l.options);
    rig::Rig r(rig::Options{.link = &link});
    sim::Synth& synth = link.synth();
    const sim::BankArea original = synth.bank();
    int dumped = -1, loaded = -1;
    r.term.key_when([&r] { return at(r, 2, 7, "Press Esc t"); }, 'g');
    r.term.key_when([&r] { return at(r, 2, 9, "   OR Press"); }, 'g');
    const machine::Halt h = r.run([&] {
      open_for_receiving();
      dumped = bulk_dump(bank_image);
      if (dumped != 1) return;
      synth.bank().fill(0);
      pc::pause_ms(2000);
      loaded = bulk_load(bank_image);
    });
    ASSERT_EQ(h.reason, Reason::Returned) << l.name;
    ASSERT_EQ(dumped, 1) << l.name;
    EXPECT_EQ(bank_area_of_image(), Bytes(original.begin(), original.end())) << l.name;
    // Each slot as a dump leaves it: its address, then the FFh end where the checksum was.
    for (int p = 0; p < kSlotCount; ++p) {
      const uint32_t address = 0x8000u + 256u * static_cast<uint32_t>(p);
      ASSERT_EQ(bank_slot(p)[0], address >> 14) << l.name << " slot " << p;
      ASSERT_EQ(bank_slot(p)[2], address & 0x7F) << l.name << " slot " << p;
      ASSERT_EQ(bank_slot(p)[p == 135 ? 131 : 259], 0xFF) << l.name << " slot " << p;
    }
    EXPECT_EQ(loaded, 1) << l.name;
    EXPECT_TRUE(synth.bank() == original) << l.name;
    EXPECT_EQ(synth.counters().dat_bad, 0) << l.name;
    EXPECT_GT(synth.realtime_sent(), 100) << l.name << ": the line carried real-time bytes";
  }
}

TEST(RealtimeLine, GetPatchStoresBothRepliesWithoutARealtimeByte) {
  for (const Line& l : realtime_lines()) {
    host::SimLink link(l.options);
    rig::Rig r(rig::Options{.link = &link});
    int result = -1;
    r.run([&] {
      open_for_receiving();
      result = get_patch();
      rx_to_rows();
    });
    EXPECT_EQ(result, 1) << l.name;
    EXPECT_FALSE(r.screen_contains("ERROR")) << l.name << ": a checksum summed a real-time byte";
    const sim::TempArea& temp = link.synth().temp();
    for (int k = 0; k < 448; ++k) ASSERT_EQ(patch_rows[k / 64][k % 64], temp[k]) << l.name << " " << k;
    // The records as received: address, data, checksum, F7h, and nothing else.
    EXPECT_EQ(rx_patch[0][0], 0x00) << l.name;
    EXPECT_EQ(rx_patch[1][1], 0x02) << l.name;
    EXPECT_EQ(rx_patch[0][260], 0xF7) << l.name;
    EXPECT_EQ(rx_patch[1][196], 0xF7) << l.name;
    EXPECT_GT(link.synth().realtime_sent(), 0) << l.name;
  }
}

}  // namespace
