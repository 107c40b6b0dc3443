// Bank files: .d50, 138 F7h-terminated records, one for each of the 136 slots and two
// more that readers ignore; and for loading, .syx files of the bank area.
#pragma once

#include <cstdint>

#include "machine/pc.h"

namespace syxbox {

constexpr int kBankRecords = 138;
constexpr const char* kNotABankText = "not a bank file !!! ";

// Asks for a name and writes the image to "<name>.d50". A file that cannot be written
// whole leaves the old file of that name as it was. True when the file was written, and
// then its name is put in `saved_as` (kBankFileNameBytes) when given.
bool save_bank_file(const uint8_t* bank, char* saved_as = nullptr);
// Lets the user pick a file of a format that holds a bank (.d50 listed first, then .syx; the bar on the
// first), reads it and shows the bank listing with its pick loop. Returns 1 when the file
// held a whole bank, which then replaces the image, names the bank in file_name and sets
// bank_ready; otherwise (a cancel, a file that cannot be opened, is cut short or is no
// bank) the image, file_name and bank_ready stay as they were. A .syx is judged by the
// formats module's importer.
int load_bank_file(uint8_t* bank, char* file_name, int video_mode);

// The record formats, for the operations above and for tests.
bool write_bank_records(pc::FileHandle file, const uint8_t* bank);
// Reads the records (of the file's first kFileBytesRoom bytes) into `bank`, which keeps
// what each slot held past its record; false when the file ends before the last slot's
// record, and then nothing of it is taken.
bool read_bank_records(pc::FileHandle file, uint8_t* bank);

}  // namespace syxbox
