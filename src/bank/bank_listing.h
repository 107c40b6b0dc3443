// The 64 names of the bank held, in four columns, and the loop that sends each name picked
// to the temporary area.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "state/program_state.h"

namespace syxbox {

// Draws the names and the bank file line; the caller has cleared rows 2-21 and made the
// full screen the active window.
void show_bank_listing(const char names[][kNameEntryBytes], const char* file_name);
// Picks names of the listing until Esc, handing each one picked to `take`; the pointer then
// goes where the main menu expects it.
void pick_from_listing(const std::function<void(int name)>& take);
// Picks until Esc; each pick is extracted from the image, sent, and held as the patch.
void pick_patch_loop(const uint8_t* bank);
// How a pick is sent (patch_rows put in the send buffer and sent to the temporary area). The bank sits below the
// exchange, so the program's top wires the exchange's send in once; until then a pick is only held.
void set_patch_sender(void (*send)());
// How F2 shows the patch under the bar. The patch view reads the bank, so it sits above it
// and the program's top wires it in; until then F2 shows nothing.
void set_patch_viewer(void (*view)(const uint8_t* bank, int n));
// The patch in patch_rows sent to the temporary area and held as the patch: SEND PATCH and
// the patch save act on the patch last heard, which answers for itself (not unsaved).
void send_and_hold_patch();
// patch_rows into rx_patch as the two records a get stores: address, data, checksum, F7h.
void rows_to_rx();
// A pick refused for want of a bank: the text blinking red on light grey at (25, 21), under
// the listing; the colours go back to white on blue.
void show_listing_refusal(const char* text);
// The menu actions' frame around a listing: the whole screen saved, rows 2-21 cleared, the
// listing drawn, `pick_loop` run, the screen given back; the next main menu pass starts on
// its first item.
void run_bank_listing(void (*pick_loop)());
// Said instead of a listing there is no bank for: `lines` in a frame at (13, 11)-(27, 21),
// from column `col` of its second row, for `shown_ms`; then the screen as it was, the
// colours white on blue and the full screen active.
void show_listing_notice(std::initializer_list<const char*> lines, int col, unsigned shown_ms);

}  // namespace syxbox
