// The bank dump on the wire: RQD, each packet judged and answered, ERR to ask again, RJC
// to give up.
#include "exchange/bulk_dump.h"

#include <cstring>

#include "bank/record_check.h"
#include "exchange/sysex.h"
#include "exchange/transfer_keys.h"
#include "state/program_state.h"

namespace syxbox {

namespace {
// A 266-byte packet and the 6-byte ACK; the 25 ms pause passes while the packet arrives.
constexpr uint32_t kNominalPacketUs = 272 * 320 + 3000;

TransferFace* face = nullptr;  // of the dump under way

TransferOutcome leave(TransferOutcome o) {
  reader_watch_keys(false);
  return o;
}

// A failure at packet p: the RJC stops the synthesizer sending (it leaves its transfer mode
// rather than wait for an ACK for ever), and the face tells it.
TransferOutcome stopped(Outcome what, int p) {
  send_template(rjc_message);
  face->tell({what, p});
  return leave({what, p});
}

void byte_in() { face->step(TransferFace::Step::ByteIn); }

// Rejected: the synthesizer ended the dump with RJC, so asking again is of no use.
enum class PacketFault { None, TimedOut, CutShort, Checksum, Malformed, Rejected };

Outcome outcome_of(PacketFault fault) {
  switch (fault) {
    case PacketFault::TimedOut: return Outcome::NoAnswer;
    case PacketFault::CutShort: return Outcome::CutShort;
    case PacketFault::Checksum: return Outcome::BadChecksum;
    case PacketFault::Rejected: return Outcome::Rejected;
    default: return Outcome::Malformed;
  }
}

// Packet p into its slot, judged: a DAT of this synthesizer, whole, with the packet's own
// address, its 256 data bytes (128 for the last) and their checksum. On success the
// checksum's place holds FFh, as the image keeps it.
PacketFault read_packet(int p, uint8_t* bank, unsigned wait_ms) {
  uint8_t* slot = bank + p * kSlotBytes;
  const int command = seek_answer(wait_ms, nullptr, nullptr);
  if (command != kCommandDat) {
    slot[0] = kListEnd;  // what collecting nothing leaves
    if (command == kAnswerCut) return PacketFault::CutShort;
    if (command == kCommandRjc) return PacketFault::Rejected;
    return command < 0 ? PacketFault::TimedOut : PacketFault::Malformed;
  }
  const int expected = 3 + slot_data_bytes(p) + 1;  // address, data, checksum
  const Collected c = collect_step(slot, kSlotBytes, nullptr, byte_in, expected);
  if (c.overran) return PacketFault::Malformed;
  if (!c.complete || c.count < expected) return PacketFault::CutShort;
  if (slot[expected - 1] != slot_checksum(p, expected - 2, bank)) return PacketFault::Checksum;
  uint8_t kept[kSlotBytes];
  std::memcpy(kept, slot, kSlotBytes);
  kept[expected - 1] = kListEnd;
  if (check_slot(kept, p) != RecordFault::None) return PacketFault::Malformed;
  slot[expected - 1] = kListEnd;
  return PacketFault::None;
}

// Packet p, asked for again with ERR up to handshake_retries times while it comes bad. The
// rest of a bad packet is let pass first, so that what follows the ERR is the packet again;
// and the slot is put back as it was, so that a packet good at its second sending leaves
// the same image as one good at its first.
PacketFault receive_packet(int p, uint8_t* bank) {
  uint8_t before[kSlotBytes];
  std::memcpy(before, bank + p * kSlotBytes, kSlotBytes);
  PacketFault fault = read_packet(p, bank, p == 0 ? kHandshakeWaitMs : kAnswerWaitMs);
  for (int asked = 0; asked < handshake_retries; ++asked) {
    if (fault == PacketFault::None || fault == PacketFault::Rejected || reader_saw_key()) break;
    settle_queue(kQuietGapMs);
    if (reader_saw_key()) break;
    std::memcpy(bank + p * kSlotBytes, before, kSlotBytes);
    send_template(err_message);
    fault = read_packet(p, bank, kAnswerWaitMs);
  }
  return fault;
}
}  // namespace

void send_ack() { send_template(ack_message); }

TransferOutcome dump_bank(uint8_t* bank, TransferFace& f) {
  face = &f;
  if (!f.go()) return leave({Outcome::Declined, -1});
  drain_queue();
  exchange_pause_ms(20);
  send_template(rqd_request);
  exchange_pause_ms(100);
  f.packets_begin(kNominalPacketUs);
  transfer_begins();

  for (int p = 0; p < kSlotCount; ++p) {
    if (f.key_ends_it()) return stopped(Outcome::Key, p);
    exchange_pause_ms(25);
    f.packet(p);
    const PacketFault fault = receive_packet(p, bank);
    if (fault != PacketFault::None) {
      if (reader_saw_key() && f.key_ends_it()) return stopped(Outcome::Key, p);
      return stopped(outcome_of(fault), p);
    }
    f.step(TransferFace::Step::PacketIn);
    send_ack();
  }
  // The synthesizer closes the dump with EOD, its answer to the last ACK: taken here, so
  // that the next request does not meet it as its own answer.
  if (seek_answer(kAnswerWaitMs, nullptr, nullptr) >= 0) drain_queue();
  f.key_ends_it();  // pressed during the last packet: meant for the transfer, not the menu
  return leave({});
}

}  // namespace syxbox
