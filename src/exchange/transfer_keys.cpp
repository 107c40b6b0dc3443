#include "exchange/transfer_keys.h"

#include "exchange/sysex.h"
#include "state/state_reset.h"
#include "ui/console.h"

namespace syxbox {

namespace {
constexpr int kEsc = 27;
bool declined = false;
const StateReset reset_hook([] { declined = false; });

// One key, both codes of an extended one: its scan code must not be read as a key of its own.
int take_key() {
  const int key = read_key();
  if (key == 0) read_key();
  return key;
}
}  // namespace

int prompt_go() {
  const int key = take_key();
  empty_keyboard();  // a double press, or a key typed with the answer
  declined = key == kEsc;
  return declined ? 0 : 1;
}

bool transfer_declined() { return declined; }

void decline_transfer() { declined = true; }

void transfer_begins() {
  empty_keyboard();
  reader_watch_keys(true);
}

bool transfer_under_way() { return reader_watches_keys(); }

int key_ends_transfer() {
  if (!key_waiting()) return 0;
  take_key();
  return 1;
}

void await_key() { take_key(); }

}  // namespace syxbox
