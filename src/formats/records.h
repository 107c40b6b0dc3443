// F7h-terminated records, the unit of .d50 and .vce files.
#pragma once

#include <string>

#include "bank/record_check.h"
#include "formats/formats.h"

namespace syxbox::formats {

// Takes the next record from file[at]: at most `room` bytes of it into dest, then F7h
// where it still fits. False when the file ends before the record's F7h.
bool take_record(const Bytes& file, size_t& at, uint8_t* dest, int room);
// The bytes of `rec` before its first F7h (all `room` when there is none), then F7h.
void put_record(Bytes& out, const uint8_t* rec, int room);
// "not a D-50 bank: record 3: wrong address", or empty when bad is -1.
std::string refusal(const char* what, int bad, RecordFault fault);

}  // namespace syxbox::formats
