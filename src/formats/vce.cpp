// .vce: the two records of a get, each ended by F7h.
#include "formats/records.h"

namespace syxbox::formats {

Contents read_vce(ByteView file) {
  Contents c;
  const int taken = take_patch_records(file, c.patch.records);
  if (taken < 2) {
    c.error = "not a whole patch: the file ends inside patch record " + std::to_string(taken);
    c.cut_short = true;
    return c;
  }
  RecordFault fault;
  const int bad = check_patch_records(c.patch.records, &fault);
  c.error = refusal("patch", bad, fault);
  if (c.error.empty()) {
    c.trailing_bytes = patch_file_trailing(file);
    c.error = trailing_refusal("patch", c.trailing_bytes);
  }
  c.has_patch = c.error.empty();
  return c;
}

Bytes write_vce(const PatchRecords& patch) {
  Bytes out;
  put_patch_records(out, patch.records);
  return out;
}

}  // namespace syxbox::formats
