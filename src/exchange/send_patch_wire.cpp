// The patch sent on the wire: two DT1 messages, then the notes silenced.
#include "exchange/send_patch.h"

#include "exchange/notes.h"
#include "exchange/sysex.h"
#include "midi/mpu401.h"
#include "state/program_state.h"

namespace syxbox {

namespace {
void send_part(const uint16_t* address, const uint8_t* part) {
  send_template(dt1_header);
  uint16_t sum = 0;
  for (; *address != kTemplateEnd; ++address) {
    sum = static_cast<uint16_t>(sum + *address);
    exchange_put(static_cast<uint8_t>(*address));
  }
  for (int i = 0; i < kTxPartBytes && part[i] != kListEnd; ++i) {
    sum = static_cast<uint16_t>(sum + part[i]);
    exchange_put(part[i]);
  }
  exchange_put(static_cast<uint8_t>((0 - sum) & 0x7F));
  exchange_put(kSysexEnd);
}
}  // namespace

void rows_to_tx() {
  int n = 0;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 64; ++col) tx_part1[n++] = patch_rows[row][col];
  tx_part1[n] = kListEnd;
  n = 0;
  for (int row = 4; row < 7; ++row)
    for (int col = 0; col < 64; ++col) tx_part2[n++] = patch_rows[row][col];
  tx_part2[n] = kListEnd;
}

void transmit_patch(TransferFace& face) {
  send_part(part1_address, tx_part1);
  exchange_pause_ms(30);
  send_part(part2_address, tx_part2);
  exchange_pause_ms(100);
  for (int b = midi_get(); b >= 0 && b != kSysexEnd; b = midi_get()) {
  }
  face.step(TransferFace::Step::Asked);
  note_off(kSendPatchNoteOffKey);
}

}  // namespace syxbox
