// The bank image: 136 packet slots as the handshake dump delivers them, the placement of
// the 64 patches in them, patch extraction and the table of decoded names.
#pragma once

#include <cstdint>

#include "state/program_state.h"

namespace syxbox {

constexpr int kPatchCount = d50::kPatchCount;
constexpr int kNameChars = d50::kPatchNameChars;
constexpr int kNameOffset = d50::kPatchNameOffset;  // row 6, column 0 of a patch

// patch_number is taken as 0-255; 64 and above leave patch_rows as it was.
void extract_patch(const uint8_t* bank, int patch_number);
void build_name_table(const uint8_t* bank, char table[][kNameEntryBytes]);
char decode_name_char(int code);

// Said where a patch would go into a bank and none is held.
constexpr const char* kNoBankHeld = " No bank held: DISK FILES or BULK DUMP first";
// Patch slot `slot` (0-63) of the held bank image becomes `patch` (kPatchBytes), its name
// in the table with it, and the bank is unsaved.
void put_into_bank(const uint8_t* patch, int slot);

// Where byte k (0-447) of patch p (0-63) lies in the image.
int patch_byte_offset(int patch, int k);

}  // namespace syxbox
