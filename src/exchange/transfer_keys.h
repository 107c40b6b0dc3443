// The keys of a bulk transfer: the go or Esc at its prompt, and a key that ends it.
#pragma once

namespace syxbox {

// Reads the key at the prompt: 1 for any key but Esc, which starts the transfer; 0 for Esc.
int prompt_go();
// Whether the last transfer was declined at its prompt with Esc: nothing was sent and nothing stored, so
// the menu's action keeps its flags as they were.
bool transfer_declined();
// A transfer refused before its prompt counts as declined: nothing went out either.
void decline_transfer();
// With a key waiting, takes it (both codes of an extended key) and returns 1: the key that
// ends a transfer is the transfer's, not the next menu's.
int key_ends_transfer();

}  // namespace syxbox
