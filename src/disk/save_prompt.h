// What the bank and patch saves share: the name prompt in the framed window, the refusal
// of a name that would leave the current directory, the file written whole or not at all,
// and the texts that tell how it went.
#pragma once

#include "machine/pc.h"

namespace syxbox {

// How long a refusal of the disk side ("invalid file name !!!", "unable to open file !!!")
// stands before what follows covers it; keys typed meanwhile are dropped.
constexpr unsigned kRefusalShownMs = 2000;

// Writes the records of `data` to an open file; false when a write failed.
using RecordWriter = bool (*)(pc::FileHandle file, const void* data);

// Runs in the framed window (12, 10)-(58, 15) the caller opened. True when the file was
// written whole, and then its name (13 characters at most) is put in `saved_as` when given;
// false when it was not: the typed line was empty (nothing shown), the name refused, the
// replace declined, or the file could not be opened or written (each said on the row).
bool prompt_and_save(const char* prompt, const char* extension, RecordWriter write, const void* data,
                     char* saved_as = nullptr);

}  // namespace syxbox
