// What the transfer and disk screens say on the foot row once an operation has ended well,
// until the next key.
#pragma once

#include <cstdint>

namespace syxbox {

// `done`, and when what was taken holds values past their parameters' range (taken as they
// are: the checksums cannot see such damage), how many: "Bank loaded from BANK1.d50; 3 values
// past their range: see syxbox info". A patch name or a file name and any count fit the row.
void say_done(const char* done, int past_range = 0);
// `lead` and the name of the patch in patch_rows, its trailing blanks cut: "Patch got: FAT SAW";
// with the count of its values past their range when `tell_past_range`.
void say_patch_done(const char* lead, bool tell_past_range = false);
// Of the patch in patch_rows, and of the 64 patches of a bank image.
int past_range_in_rows();
int past_range_in_bank(const uint8_t* bank);

// Before a transfer takes the place of the only copy of what is held ("bank", "patch"): the
// transfers' window, asking; true on Enter. Nothing is sent before the answer.
bool transfer_may_replace(const char* what);

}  // namespace syxbox
