// What a transfer came to, as it returns it: the screens word it in their texts, the command
// line in its one line. A failure is noted where it is met, with the packet or part.
#pragma once

#include <cstdint>

namespace syxbox {

enum class Outcome : uint8_t {
  Done,         // every part or packet came, or went, as it should
  Declined,     // Esc at the prompt: nothing was sent
  NoAnswer,     // nothing came within the answer's wait
  CutShort,     // a message began and broke off
  BadChecksum,  // whole, but its sum does not match
  Malformed,    // not what belongs there: too long, another address or length
  Rejected,     // the synthesizer answered with RJC
  AskedAgain,   // ERR, past the retries
  OtherAnswer,  // some other message of the synthesizer's
  UnfitBank,    // the image is no whole bank: nothing was sent
  Key,          // a key pressed during the transfer ended it
};

struct TransferOutcome {
  Outcome what = Outcome::Done;
  // The packet (0-135) of a handshake transfer, or the part (0, 1) of a get; -1 for the
  // handshake's request itself.
  int packet = -1;
  bool done() const { return what == Outcome::Done; }
};

}  // namespace syxbox
