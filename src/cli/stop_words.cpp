#include "cli/stop_words.h"

#include <vector>

#include "exchange/sysex.h"
#include "exchange/transfer_keys.h"
#include "state/program_state.h"

namespace cli {

void send_stop_words(machine::MidiLink& link, machine::Clock& clock) {
  std::vector<uint8_t> words;
  // To the unit the program spoke to, on its device byte and its channel.
  if (syxbox::transfer_under_way()) {
    for (int i = 0; syxbox::rjc_message[i] != syxbox::kTemplateEnd; ++i)
      words.push_back(syxbox::template_byte(syxbox::rjc_message, i));
  }
  for (uint8_t b : {syxbox::on_unit_channel(0xB0), uint8_t{0x7B}, uint8_t{0x00}}) words.push_back(b);  // All Notes Off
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

}  // namespace cli
