// Whole files through the DOS services, byte by byte, for the loaders and savers, which
// leave the formats themselves to the formats module.
#pragma once

#include "formats/formats.h"
#include "machine/pc.h"

namespace syxbox {

// The most of a file the loaders read: each refuses a file longer than its format's limit
// by its size first.
constexpr long long kFileBytesRoom = formats::kLargestFile;
// Whether the open file is longer than a file of the format can be.
bool too_long_for(pc::FileHandle file, formats::Format format);

// Reads the open file from where it stands into one buffer the loaders share, up to its
// end, a read error or kFileBytesRoom bytes. The view holds until the next call.
formats::ByteView read_file_bytes(pc::FileHandle file);
// False when any write failed.
bool write_file_bytes(pc::FileHandle file, const formats::Bytes& bytes);

}  // namespace syxbox
