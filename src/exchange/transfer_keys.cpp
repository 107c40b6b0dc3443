#include "exchange/transfer_keys.h"

#include "state/state_reset.h"
#include "ui/console.h"

namespace syxbox {

namespace {
constexpr int kEsc = 27;
bool declined = false;
const StateReset reset_hook([] { declined = false; });
}  // namespace

int prompt_go() {
  const int key = read_key();
  if (key == 0) read_key();  // an extended key's scan code would end the transfer at once
  declined = key == kEsc;
  return declined ? 0 : 1;
}

bool transfer_declined() { return declined; }

void decline_transfer() { declined = true; }

int key_ends_transfer() {
  if (!key_waiting()) return 0;
  if (read_key() == 0) read_key();
  return 1;
}

}  // namespace syxbox
