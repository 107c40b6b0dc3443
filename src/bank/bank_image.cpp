#include "bank/bank_image.h"

namespace syxbox {

int patch_byte_offset(int patch, int k) { return d50::image_offset(patch * kPatchBytes + k); }

void extract_patch(const uint8_t* bank, int patch_number) {
  int p = static_cast<uint8_t>(patch_number);
  if (p >= kPatchCount) return;
  for (int k = 0; k < kPatchBytes; ++k) patch_rows[k / 64][k % 64] = bank[patch_byte_offset(p, k)];
}

void build_name_table(const uint8_t* bank, char table[][kNameEntryBytes]) {
  for (int i = 0; i < kPatchCount; ++i)
    for (int c = 0; c < kNameChars; ++c) table[i][c] = decode_name_char(bank[patch_byte_offset(i, kNameOffset + c)]);
}

void put_into_bank(const uint8_t* patch, int slot) {
  if (slot < 0 || slot >= kPatchCount) return;
  for (int k = 0; k < kPatchBytes; ++k) bank_image[patch_byte_offset(slot, k)] = patch[k];
  build_name_table(bank_image, name_table);
  bank_unsaved = 1;
  bank_in_synth = 0;  // the synthesizer's bank still has the patch that was there
}

char decode_name_char(int code) { return d50::decode_name_char(code); }

}  // namespace syxbox
