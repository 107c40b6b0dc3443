// What the last transfer came to, for a caller that reads no screen (the command line): the
// screens tell the same in their own texts. Each transfer notes its failure where it meets it.
#pragma once

#include <cstdint>

namespace syxbox {

enum class Outcome : uint8_t {
  None,         // nothing noted: done, or not run
  NoAnswer,     // nothing came within the answer's wait
  CutShort,     // a message began and broke off
  BadChecksum,  // whole, but its sum does not match
  Malformed,    // not what belongs there: too long, another address or length
  Rejected,     // the synthesizer answered with RJC
  AskedAgain,   // ERR, past the retries
  OtherAnswer,  // some other message of the synthesizer's
  UnfitBank,    // the image is no whole bank: nothing was sent
};

struct TransferOutcome {
  Outcome what = Outcome::None;
  // The packet (0-135) of a handshake transfer, or the part (0, 1) of a get; -1 for the
  // handshake's request itself.
  int packet = -1;
};

const TransferOutcome& last_outcome();
void note_outcome(Outcome what, int packet);

}  // namespace syxbox
