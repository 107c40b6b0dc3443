// What the transfer screens say on the foot row once a transfer has ended well, until the next key.
#pragma once

namespace syxbox {

// `lead` and the name of the patch in patch_rows, its trailing blanks cut: "Patch got: FAT SAW".
void say_patch_done(const char* lead);

}  // namespace syxbox
