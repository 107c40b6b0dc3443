// What a stop from outside sends for the program: to the unit it was speaking to, on that
// unit's device byte and channel.
#include "cli/stop_words.h"

#include <gtest/gtest.h>

#include "exchange/sysex.h"
#include "rig/rig.h"
#include "state/program_state.h"
#include "state/state_reset.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(StopWords, RjcAndAllNotesOffGoToTheUnitSpokenTo) {
  struct Case {
    uint8_t device;
    bool under_way;
    Bytes expected;
  };
  const Case cases[] = {
      {0x00, false, {0xB0, 0x7B, 0x00}},
      {0x04, false, {0xB4, 0x7B, 0x00}},
      {0x04, true, {0xF0, 0x41, 0x04, 0x14, 0x4F, 0xF7, 0xB4, 0x7B, 0x00}},
  };
  for (const Case& c : cases) {
    syxbox::reset_program_state();
    syxbox::device_byte = c.device;
    syxbox::reader_watch_keys(c.under_way);
    rig::VirtualClock clock;
    rig::WireLink wire;
    cli::send_stop_words(wire, clock);
    EXPECT_EQ(wire.sent_bytes(), c.expected) << int(c.device) << c.under_way;
  }
  syxbox::reset_program_state();
}

}  // namespace
