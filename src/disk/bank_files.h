// Bank files (.d50): 138 F7h-terminated records, one for each of the 136 slots and two
// more that readers ignore.
#pragma once

#include <cstdint>

#include "machine/pc.h"

namespace syxbox {

constexpr int kBankRecords = 138;
constexpr uint8_t kRecordEnd = 0xF7;

// Asks for a name and writes the image to "<name>.d50". A file that cannot be written
// whole leaves the old file of that name as it was.
void save_bank_file(const uint8_t* bank);
// Lets the user pick a ".d50" file, reads it and shows the bank listing with its pick
// loop. Sets bank_ready (1: a whole bank was read) and returns it.
int load_bank_file(uint8_t* bank, char* file_name, int video_mode);

// The record formats, for the operations above and for tests.
bool write_bank_records(pc::FileHandle file, const uint8_t* bank);
// Reads the records into `bank`, which keeps what each slot held past its record; false
// when the file ends before the last slot's record, and then nothing of it is taken.
bool read_bank_records(pc::FileHandle file, uint8_t* bank);

}  // namespace syxbox
