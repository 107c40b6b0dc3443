// Note messages go out byte for byte, lone status bytes included.
#include <gtest/gtest.h>

#include <vector>

#include "exchange/notes.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "shell/startup.h"
#include "state/program_state.h"

namespace {

using namespace syxbox;
using Bytes = std::vector<uint8_t>;

struct NoteCase {
  const char* name;
  bool on;
  int key, velocity;
  Bytes expected;
  uint8_t device = 0;
};

TEST(NotesWire, SequencesAreSentExactlyWithOnlyTheLowBytes) {
  const NoteCase cases[] = {
      {"note on 61 at 75", true, 61, 75, {0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x90, 0x3D, 0x4B}},
      {"note on lowest key, top velocity", true, 21, 125, {0xB0, 0x90, 0x15, 0x00, 0xB0, 0x90, 0x15, 0x7D}},
      {"note on low bytes only", true, 0x13D, 0x24B, {0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x90, 0x3D, 0x4B}},
      {"note off 61 ends the key, then all notes off", false, 61, 0, {0xB0, 0x90, 0x3D, 0x00, 0xB0, 0x7B, 0x00}},
      {"note off highest key", false, 100, 0, {0xB0, 0x90, 0x64, 0x00, 0xB0, 0x7B, 0x00}},
      // A unit set to channel 5 (device byte 04h) takes its notes there, and 16 on 16.
      {"note on, unit 5", true, 61, 75, {0xB4, 0x94, 0x3D, 0x00, 0xB4, 0x94, 0x3D, 0x4B}, 0x04},
      {"note off, unit 16", false, 61, 0, {0xBF, 0x9F, 0x3D, 0x00, 0xBF, 0x7B, 0x00}, 0x0F},
  };
  for (const auto& c : cases) {
    rig::Rig r;
    r.run([&] {
      ASSERT_EQ(midi_open(kMpuBase, 2), 1);
      midi_uart();
      device_byte = c.device;
      if (c.on) note_on(c.key, c.velocity);
      else note_off(c.key);
    });
    EXPECT_EQ(r.wire.sent_bytes(), c.expected) << c.name;
  }
}

// The way out silences the unit's own channel.
TEST(NotesWire, TheOrderlyExitsAllNotesOffGoesOnTheUnitsChannel) {
  for (uint8_t device : {0x00, 0x04}) {
    rig::Rig r;
    r.run([&] {
      ASSERT_EQ(midi_open(kMpuBase, 2), 1);
      midi_uart();
      device_byte = device;
      orderly_exit();
    });
    EXPECT_EQ(r.wire.sent_bytes(), (Bytes{static_cast<uint8_t>(0xB0 | device), 0x7B, 0x00})) << int(device);
  }
}

}  // namespace
