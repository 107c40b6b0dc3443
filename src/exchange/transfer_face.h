// Whom a transfer runs for. The transfer does the wire (requests, packets, answers, retries,
// pauses) and calls its face at each step: the screens draw their window and texts there and
// take their keys; the command line's face has no screen and never waits.
#pragma once

#include <cstdint>

#include "exchange/transfer_outcome.h"

namespace syxbox {

class TransferFace {
 public:
  // Where the screens mark the work under way.
  enum class Step : uint8_t {
    Asked,        // the request (or, sending a patch, the patch) has gone out
    ByteIn,       // a byte of a packet stored
    ByteOut,      // a byte of a packet sent
    PacketOut,    // a packet sent whole, its answer not yet looked for
    PacketIn,     // a packet taken good
    AnswerByte,   // n: the byte of an answer's header just taken (1-4)
    PartsJudged,  // n: a get's bad parts, 1 the first and 2 the second
  };
  virtual ~TransferFace() = default;
  // Before anything that cannot be taken back: false declines (nothing is sent).
  virtual bool go() { return true; }
  // The packets begin: one takes about nominal_packet_us when all goes well.
  virtual void packets_begin(uint32_t /*nominal_packet_us*/) {}
  // Packet p (0-based) is under way, the packets before it done.
  virtual void packet(int /*p*/) {}
  virtual void step(Step, int /*n*/ = 0) {}
  // Whether a key pressed since the transfer began ends it now (the key then taken).
  virtual bool key_ends_it() { return false; }
  // A failure, once its last word is on the wire and before the transfer returns it.
  virtual void tell(const TransferOutcome&) {}
};

}  // namespace syxbox
