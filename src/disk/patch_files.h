// Patch files: .vce, the two records of rx_patch, each ended by F7h; and for loading,
// .syx files of the temporary area.
#pragma once

#include <cstdint>

#include "machine/pc.h"

namespace syxbox {

constexpr const char* kNotAPatchText = "not a patch file !!! ";

// Asks for a name and writes rx_patch to "<name>.vce". A file that cannot be written whole
// leaves the old file of that name as it was. True when the file was written, and then its
// name is put in `saved_as` (kBankFileNameBytes) when given.
bool save_patch_file(char* saved_as = nullptr);
// Lets the user pick files of the formats that hold a patch (.vce listed first, then .syx; the bar on the
// first, then on the file last picked) one after another; each is read into rx_patch and
// sent to the temporary area. A file is taken, and sent, only when it holds the two records
// of a patch; a refused file sends nothing. A .syx is judged by the formats importer.
// Returns 1 when a file was taken in this call; otherwise patch_ready as it was, since
// rx_patch then still holds what it held.
int load_patch_file(int video_mode);

// The record formats, for the operations above and for tests.
bool write_patch_records(pc::FileHandle file, const uint8_t (*records)[280]);
// Reads both records (of the file's first kFileBytesRoom bytes) into `records`; false when
// the file ends before the second record's F7h, and then nothing of it is taken.
bool read_patch_records(pc::FileHandle file, uint8_t (*records)[280]);

}  // namespace syxbox
