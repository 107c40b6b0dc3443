// Note messages on the unit's channel (channel 1 for the factory unit). The lone B0h bytes are sent as the synthesizer
// has always received them: a status byte followed by another carries no message.
#include "exchange/notes.h"

#include <cstdint>

#include "midi/mpu401.h"
#include "state/program_state.h"

namespace syxbox {

void note_on(int key, int velocity) {
  const uint8_t k = static_cast<uint8_t>(key);
  midi_put(on_unit_channel(0xB0));
  midi_put(on_unit_channel(0x90));
  midi_put(k);
  midi_put(0x00);
  midi_put(on_unit_channel(0xB0));
  midi_put(on_unit_channel(0x90));
  midi_put(k);
  midi_put(static_cast<uint8_t>(velocity));
}

void note_off(int key) {
  const uint8_t k = static_cast<uint8_t>(key);
  midi_put(on_unit_channel(0xB0));
  midi_put(on_unit_channel(0x90));
  midi_put(k);
  midi_put(0x00);
  midi_put(on_unit_channel(0xB0));
  midi_put(0x7B);  // All Notes Off
  midi_put(0x00);
}

}  // namespace syxbox
