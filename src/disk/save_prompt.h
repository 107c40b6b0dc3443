// What the bank and patch saves share: the name prompt in the framed window, the refusal
// of a name that would leave the current directory, the file written whole or not at all,
// and the texts that tell how it went.
#pragma once

#include "machine/pc.h"

namespace syxbox {

// Writes the records of `data` to an open file; false when a write failed.
using RecordWriter = bool (*)(pc::FileHandle file, const void* data);

// Runs in the framed window (12, 10)-(58, 15) the caller opened. False when the typed line
// was empty: nothing is written and nothing shown.
bool prompt_and_save(const char* prompt, const char* extension, RecordWriter write, const void* data);

}  // namespace syxbox
