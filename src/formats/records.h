// F7h-terminated records, the unit of .d50 and .vce files (their reading and writing is
// declared in formats.h, for the disk loaders too).
#pragma once

#include <string>

#include "bank/record_check.h"
#include "formats/formats.h"

namespace syxbox::formats {

// "not a D-50 bank: record 3: wrong address", or empty when bad is -1.
std::string refusal(const char* what, int bad, RecordFault fault);
// "not a bank file: 5000 bytes after its records (4096 at most)", or empty within the margin.
std::string trailing_refusal(const char* what, long long trailing);

}  // namespace syxbox::formats
