// Checks shared by the fuzz targets: the program's buffers an operation does not own keep
// the marker bytes put in them, and the receive ring's positions stay inside it. A failed
// check aborts, which libFuzzer reports as a crash with the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "midi/mpu401.h"
#include "state/program_state.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

class Markers {
 public:
  static constexpr unsigned kRxPatchOwned = 1, kBankOwned = 2, kRowsOwned = 4, kTxOwned = 8, kNamesOwned = 16,
                            kFileNameOwned = 32;

  // Fills every buffer not owned with marker bytes; snapshot() then takes what they hold
  // (the caller may set some up in between).
  void fill(unsigned owned) {
    owned_ = owned;
    int n = 0;
    for (const Area& a : areas())
      if (!(a.owner & owned_)) std::memset(a.p, 0xA5 ^ (n++ * 0x11), a.n);
  }
  void snapshot() {
    saved_.clear();
    for (const Area& a : areas())
      if (!(a.owner & owned_)) saved_.emplace_back(a.p, a.p + a.n);
  }
  void check() const {
    size_t i = 0;
    for (const Area& a : areas()) {
      if (a.owner & owned_) continue;
      if (i >= saved_.size()) return;  // the program ended before the snapshot
      if (std::memcmp(saved_[i++].data(), a.p, a.n) != 0) fail(a.name);
    }
  }

 private:
  struct Area {
    const char* name;
    uint8_t* p;
    size_t n;
    unsigned owner;
  };
  static std::vector<Area> areas() {
    using namespace syxbox;
    return {
        {"rx_patch", &rx_patch[0][0], sizeof rx_patch, kRxPatchOwned},
        {"bank_image", bank_image, sizeof bank_image, kBankOwned},
        {"patch_rows", &patch_rows[0][0], sizeof patch_rows, kRowsOwned},
        {"tx_part1", tx_part1, sizeof tx_part1, kTxOwned},
        {"tx_part2", tx_part2, sizeof tx_part2, kTxOwned},
        {"name_table", reinterpret_cast<uint8_t*>(&name_table[0][0]), sizeof name_table, kNamesOwned},
        {"bank_file_name", reinterpret_cast<uint8_t*>(bank_file_name), sizeof bank_file_name, kFileNameOwned},
    };
  }
  unsigned owned_ = 0;
  std::vector<std::vector<uint8_t>> saved_;
};

inline void check_ring() {
  const syxbox::MidiDriverState s = syxbox::midi_driver_state();
  if (s.rx_read_pos < 0 || s.rx_read_pos >= syxbox::kRxRingSize) fail("ring read position");
  if (s.rx_write_pos < 0 || s.rx_write_pos >= syxbox::kRxRingSize) fail("ring write position");
  if (s.rx_count > syxbox::kRxRingSize) fail("ring count");
}

}  // namespace fuzz
