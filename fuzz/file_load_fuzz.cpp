// Bank (.d50, .syx) and patch (.vce, .syx) file loading over arbitrary file contents: the input is
// written to a file in a temporary directory and the load picks it from its list, as the
// user would, then leaves. A crash, a sanitizer report or a write into a buffer the load
// does not own fails the run.
//
// Input: a byte whose bit 0 picks the patch file and bit 1 the .syx name, then the file's
// contents.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "disk/bank_files.h"
#include "disk/patch_files.h"
#include "fuzz_check.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "state/program_state.h"
#include "ui/console.h"

namespace {

namespace fs = std::filesystem;
using namespace syxbox;

fs::path made_dir;
void remove_made_dir() {
  std::error_code ec;
  fs::remove_all(made_dir, ec);
}

// One directory for the whole run, removed at the end.
void use_work_dir() {
  if (!made_dir.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "syxbox-fuzz-files-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fuzz::fail("no temporary directory");
  made_dir = pattern;
  std::atexit(remove_made_dir);
  fs::current_path(made_dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  use_work_dir();
  const bool patch = data[0] & 1;
  const char* name = data[0] & 2 ? "f.syx" : patch ? "f.vce" : "f.d50";
  for (const char* old : {"f.vce", "f.d50", "f.syx"}) std::remove(old);
  FILE* f = std::fopen(name, "wb");
  if (!f) fuzz::fail("cannot write the input file");
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  rig::Options options;
  options.virtual_time_limit_us = 2ull * 60 * 1000000;
  rig::Rig r(options);
  // Keys a second apart, so that none is lost to the flush before the file opens: pick the
  // file, then leave (the listing by Esc, the patch list by its Exit entry).
  uint64_t t = 0;
  auto key = [&](uint8_t ascii, uint8_t scan = 0) {
    t += 1000000;
    if (scan) r.term.ext_key(scan, t);
    else r.term.key(ascii, t);
  };
  key(13);
  if (patch) {
    key(0, 80);
    key(13);
  } else {
    key(27);
  }
  fuzz::Markers markers;
  r.run([&] {
    midi_open(kMpuBase, 2);
    midi_set_handler(enqueue_byte);
    midi_uart();
    markers.fill(patch ? fuzz::Markers::kRxPatchOwned | fuzz::Markers::kRowsOwned | fuzz::Markers::kTxOwned
                       : fuzz::Markers::kBankOwned | fuzz::Markers::kNamesOwned | fuzz::Markers::kFileNameOwned);
    markers.snapshot();
    set_text_window(3, 3, 78, 21);
    set_text_bg(1);
    set_text_fg(15);
    if (patch) load_patch_file(2);
    else load_bank_file(bank_image, bank_file_name, 2);
  });
  markers.check();
  fuzz::check_ring();
  return 0;
}
