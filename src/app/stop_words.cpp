#include "app/stop_words.h"

#include <vector>

#include "exchange/sysex.h"
#include "exchange/transfer_keys.h"

namespace app {

void send_stop_words(machine::MidiLink& link, machine::Clock& clock) {
  std::vector<uint8_t> words;
  if (syxbox::transfer_under_way()) {
    for (const uint16_t* v = syxbox::rjc_message; *v != syxbox::kTemplateEnd; ++v)
      words.push_back(static_cast<uint8_t>(*v));
  }
  for (uint8_t b : {0xB0, 0x7B, 0x00}) words.push_back(b);  // All Notes Off, channel 1
  constexpr uint64_t kByteUs = 320;
  uint64_t at = clock.now_us();
  for (uint8_t b : words) {
    link.send(b, at);
    at += kByteUs;
  }
  std::vector<uint8_t> ignored;
  while (clock.now_us() < at) {
    clock.wait(at, {&link});
    link.receive(clock.now_us(), ignored);  // also lets held-back bytes out
    ignored.clear();
  }
}

}  // namespace app
