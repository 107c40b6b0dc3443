// Whole files in and out for the command line; a file written replaces the old one only
// once it is whole on the disk.
#pragma once

#include <string>

#include "formats/formats.h"
#include "machine/ports.h"

namespace cli {

// False with the reason (the system's words) when the file cannot be read, or when it is
// no regular file (a device, a pipe or a directory would be read for ever or not at all).
// Reads no more than `limit` + 1 bytes; `size` is the whole file's.
bool read_whole_file(const std::string& path, syxbox::formats::Bytes& out, long long& size, std::string& why,
                     long long limit);
// As a bank or patch file of the kind its name tells: within that kind's limit.
bool read_bank_or_patch_file(const std::string& path, syxbox::formats::Bytes& out, long long& size, std::string& why);
// Whether both paths lead to one file (the same device and inode, links followed): false
// when either is not there.
bool same_file(const std::string& a, const std::string& b);
// Saved by the rules every save of SYXBOX follows, the screens' too (machine/file_save.h):
// written through a link to its target, keeping an old file's owner and mode, refused
// where a plain open for writing is refused, and only whole: a temporary beside the
// target, synced, renamed over it, the directory synced. On any failure the old file
// stays as it was and no temporary is left.
bool write_file_atomically(machine::Files& files, const std::string& path, const syxbox::formats::Bytes& bytes,
                           std::string& why);
// Whether a save of `path` would be begun (nothing is left behind by asking).
bool can_write_file(machine::Files& files, const std::string& path, std::string& why);

}  // namespace cli
