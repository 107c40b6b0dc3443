// The bank load on the wire: WSD, each packet and its answer, ERR answered by sending
// again, RJC to give up, EOD.
#include "exchange/bulk_load.h"

#include "bank/record_check.h"
#include "exchange/sysex.h"
#include "exchange/transfer_keys.h"
#include "state/program_state.h"
#include "state/state_reset.h"

namespace syxbox {

bool load_gated = false;

const char* what_a_stopped_load_leaves(int p) {
  return p <= 0 ? "the synthesizer's bank is unchanged" : "the synthesizer holds a mix of both banks";
}

namespace {
// 20 ms and 15 ms pauses around a 266-byte packet; gated, the packet, its ACK and the
// synthesizer's latency.
constexpr uint32_t kNominalPacketUs = 35000 + 266 * 320;
constexpr uint32_t kGatedPacketUs = 272 * 320 + 2000;
const StateReset reset_hook([] { load_gated = false; });

TransferFace* face = nullptr;  // of the load under way

TransferOutcome leave(TransferOutcome o) {
  reader_watch_keys(false);
  return o;
}

void answer_byte(int taken) { face->step(TransferFace::Step::AnswerByte, taken); }

// The answer to what was just sent: its command value, as seek_answer gives it.
int answer(unsigned wait_ms) { return seek_answer(wait_ms, nullptr, answer_byte); }

// The answer must be an ACK; anything else (RJC, ERR, another message, nothing within the
// wait) ends the load, as does a key that ended the wait. packet: -1 for the WSD's answer.
TransferOutcome judge(int said, int packet) {
  if (test_step(said, kCommandAck)) return {};
  if (reader_saw_key() && face->key_ends_it()) return {Outcome::Key, packet};
  return {said == kCommandRjc   ? Outcome::Rejected
          : said == kCommandErr ? Outcome::AskedAgain
          : said == kAnswerCut  ? Outcome::CutShort
          : said < 0            ? Outcome::NoAnswer
                                : Outcome::OtherAnswer,
          packet};
}

// A load that did not end well: the RJC tells the synthesizer to leave its receive mode rather
// than wait for packet p for ever, and the face tells why.
TransferOutcome stop_load(TransferOutcome o) {
  send_template(rjc_message);
  face->tell(o);
  return leave(o);
}

void send_packet(const uint8_t* slot) {
  send_values(dat_header, 5);
  uint16_t sum = 0;
  // A slot without its end marker is cut at the slot's end.
  for (int i = 0; i < kSlotBytes && slot[i] != kListEnd; ++i) {
    face->step(TransferFace::Step::ByteOut);
    sum = static_cast<uint16_t>(sum + slot[i]);
    exchange_put(slot[i]);
  }
  exchange_put(static_cast<uint8_t>((0 - sum) & 0x7F));
  exchange_put(kSysexEnd);
}

// One packet and its answer. Paced, the packet goes 20 ms after the answer before it and
// its answer is looked for 15 ms after its last byte; gated, both happen at once.
int send_and_answer(const uint8_t* slot) {
  if (!load_gated) exchange_pause_ms(20);
  send_packet(slot);
  face->step(TransferFace::Step::PacketOut);
  if (!load_gated) exchange_pause_ms(15);
  return answer(kAnswerWaitMs);
}
}  // namespace

TransferOutcome load_bank(const uint8_t* bank, TransferFace& f) {
  face = &f;
  drain_queue();
  // A bank image that is not a whole bank is not sent at all: nothing of the synthesizer's
  // bank is overwritten by a load that could only fail part way.
  if (const int slot = check_bank_image(bank); slot >= 0) {
    f.tell({Outcome::UnfitBank, slot});
    return leave({Outcome::UnfitBank, slot});
  }
  if (!f.go()) return leave({Outcome::Declined, -1});

  drain_queue();
  exchange_pause_ms(25);
  send_template(wsd_request);
  exchange_pause_ms(25);
  f.step(TransferFace::Step::Asked);
  transfer_begins();
  // The WSD's own answer, before any packet: an ACK found later belongs to a packet.
  if (const TransferOutcome wsd = judge(answer(kHandshakeWaitMs), -1); !wsd.done()) return stop_load(wsd);
  drain_queue();
  f.packets_begin(load_gated ? kGatedPacketUs : kNominalPacketUs);

  for (int p = 0; p < kSlotCount; ++p) {
    if (f.key_ends_it()) return stop_load({Outcome::Key, p});
    f.packet(p);
    int said = send_and_answer(bank + p * kSlotBytes);
    // ERR: the synthesizer asks for the packet again.
    for (int sent = 0; said == kCommandErr && sent < handshake_retries; ++sent) {
      drain_queue();
      said = send_and_answer(bank + p * kSlotBytes);
    }
    if (const TransferOutcome how = judge(said, p); !how.done()) return stop_load(how);
    drain_queue();
  }
  exchange_pause_ms(25);
  send_template(eod_message);
  f.key_ends_it();  // pressed during the last packet: meant for the transfer, not the menu
  return leave({});
}

}  // namespace syxbox
