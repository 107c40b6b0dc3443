// .vce: the two records of a get, each ended by F7h.
#include "formats/records.h"

namespace syxbox::formats {

Contents read_vce(const Bytes& file) {
  Contents c;
  size_t at = 0;
  for (int part = 0; part < 2; ++part) {
    if (!take_record(file, at, c.patch.records[part], kRxRecordBytes)) {
      c.error = "not a whole patch: the file ends inside patch record " + std::to_string(part);
      return c;
    }
  }
  RecordFault fault;
  const int bad = check_patch_records(c.patch.records, &fault);
  c.error = refusal("patch", bad, fault);
  c.has_patch = c.error.empty();
  return c;
}

Bytes write_vce(const PatchRecords& patch) {
  Bytes out;
  for (const auto& rec : patch.records) put_record(out, rec, kRxRecordBytes);
  return out;
}

}  // namespace syxbox::formats
