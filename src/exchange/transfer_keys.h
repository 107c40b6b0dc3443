// The keys of a transfer: the go or Esc at its prompt, and a key that ends it. Only a key
// pressed once the transfer has begun ends it: one typed before its prompt was up, the key
// that answered the prompt and any typed along with that one are not the user's stop.
#pragma once

namespace syxbox {

// Reads the key at the prompt: 1 for any key but Esc, which starts the transfer; 0 for Esc.
// The caller has emptied the keyboard before drawing the prompt, so that a key typed ahead
// does not answer it; keys typed together with the answer are dropped.
int prompt_go();
// Whether the last transfer was declined at its prompt with Esc: nothing was sent and nothing stored, so
// the menu's action keeps its flags as they were.
bool transfer_declined();
// A transfer refused before its prompt counts as declined: nothing went out either.
void decline_transfer();
// The request has gone out: keys typed since the go are dropped, and from now on a key ends
// the transfer, in the reader's waits too.
void transfer_begins();
// From transfer_begins to the transfer's end: a handshake transfer under way, which a stop from
// outside (a signal) would leave with the synthesizer waiting.
bool transfer_under_way();
// With a key waiting, takes it (both codes of an extended key) and returns 1: the key that
// ends a transfer is the transfer's, not the next menu's.
int key_ends_transfer();
// Waits for the key that answers a "press any key" (both codes of an extended key).
void await_key();

}  // namespace syxbox
