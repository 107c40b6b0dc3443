#include "exchange/transfer_outcome.h"

#include "state/state_reset.h"

namespace syxbox {

namespace {
TransferOutcome outcome;
const StateReset reset_hook([] { outcome = {}; });
}  // namespace

const TransferOutcome& last_outcome() { return outcome; }

void note_outcome(Outcome what, int packet) { outcome = {what, packet}; }

}  // namespace syxbox
