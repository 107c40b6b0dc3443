// The formats readers over arbitrary bytes: nothing may crash or read outside the input,
// and whatever a reader takes must come back the same through each writer and reader.
//
// Input: a byte whose low two bits pick .d50, .vce or .syx, then the file's contents.
#include <cstddef>
#include <cstdint>

#include "formats/formats.h"
#include "fuzz_check.h"

namespace fm = syxbox::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr fm::Format kFormats[] = {fm::Format::D50, fm::Format::Vce, fm::Format::Syx, fm::Format::Syx};
  const fm::Bytes file(data + 1, data + size);
  const fm::Contents c = fm::read_as(kFormats[data[0] & 3], file);
  if (c.has_bank) {
    if (!(fm::read_d50(fm::write_d50(c.bank)).bank == c.bank)) fuzz::fail("bank through .d50");
    if (!(fm::read_syx(fm::write_syx(c.bank)).bank == c.bank)) fuzz::fail("bank through .syx");
  }
  if (c.has_patch) {
    if (fm::patch_of(fm::read_vce(fm::write_vce(c.patch)).patch) != fm::patch_of(c.patch))
      fuzz::fail("patch through .vce");
    if (fm::patch_of(fm::read_syx(fm::write_syx(c.patch)).patch) != fm::patch_of(c.patch))
      fuzz::fail("patch through .syx");
  }
  if (!c.has_bank && !c.has_patch && c.error.empty()) fuzz::fail("refused without a reason");
  return 0;
}
