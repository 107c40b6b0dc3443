// Disk tests: a fresh temporary directory, a rig with the interface in UART mode, images
// and patches as the synthesizer sends them, and keys typed a second apart so that no key
// is lost to the keyboard flush before a file is opened.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/save_prompt.h"
#include "disk/temp_dir.h"
#include "midi/mpu401.h"
#include "rig/input_script.h"
#include "rig/rig.h"
#include "state/program_state.h"

namespace disk_test {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kKeyGapUs = 1000000;
// A refusal of the disk side stands this long, and drops the keys typed under it.
constexpr uint64_t kRefusalShownUs = uint64_t{syxbox::kRefusalShownMs} * 1000;
using rig::kDown;
using rig::kLeft;
using rig::kRight;
using rig::kUp;

// Keys a second apart, the first a second in.
class Typist : public rig::InputScript {
 public:
  explicit Typist(rig::Rig& r) : InputScript(r, kKeyGapUs, kKeyGapUs) {}
};

// The MIDI link of a disk test: the rig's wire, and an eye on the screen at every machine
// turn, for texts that stand only for a moment (a message during a pause).
class ScreenWatch : public machine::MidiLink {
 public:
  rig::Options options(machine::Files* files = nullptr) {
    rig::Options o;
    o.link = this;
    o.files = files;
    return o;
  }
  void attach(rig::Rig& r) {
    rig_ = &r;
    std::string error;
    r.wire.open(error);
  }
  // Notes whether `text` is ever on the screen; `act` runs once when it first is.
  void watch(const std::string& text, std::function<void()> act = {}) { watched_.push_back({text, false, act}); }
  bool seen(const std::string& text) const {
    for (const auto& w : watched_)
      if (w.text == text) return w.seen;
    return false;
  }

  bool open(std::string&) override { return true; }
  void send(uint8_t byte, uint64_t start_us) override {
    if (rig_) rig_->wire.send(byte, start_us);
  }
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override {
    if (!rig_) return;
    look();
    rig_->wire.receive(now_us, out);
  }
  uint64_t next_event_us() const override { return rig_ ? rig_->wire.next_event_us() : machine::kNever; }

 private:
  struct Watched {
    std::string text;
    bool seen;
    std::function<void()> act;
  };
  void look() {
    bool any = false;
    for (const auto& w : watched_) any |= !w.seen;
    if (!any || !rig_->pc) return;
    const uint8_t* video = rig_->pc->video();
    if (std::memcmp(video, last_screen_, sizeof last_screen_) == 0) return;
    std::memcpy(last_screen_, video, sizeof last_screen_);
    const std::string screen = rig_->screen_text();
    for (auto& w : watched_) {
      if (w.seen || screen.find(w.text) == std::string::npos) continue;
      w.seen = true;
      if (w.act) w.act();
    }
  }
  rig::Rig* rig_ = nullptr;
  std::vector<Watched> watched_;
  uint8_t last_screen_[4000] = {};
};

// A rig whose screen is watched.
struct WatchedRig {
  explicit WatchedRig(machine::Files* files = nullptr) : r(watch.options(files)) { watch.attach(r); }
  ScreenWatch watch;
  rig::Rig r;
};

inline void midi_ready() {
  syxbox::midi_open(syxbox::kMpuBase, 2);
  syxbox::midi_set_handler(syxbox::enqueue_byte);
  syxbox::midi_uart();
}

// A complete bank as a bulk dump leaves it: slots 0-134 with 256 data bytes, slot 135 with
// 128; FFh in place of each checksum, F7h after it where the slot has room.
inline void fill_dumped_bank(uint8_t* bank, int seed = 0) {
  std::memset(bank, 0x55, syxbox::kBankImageBytes);
  for (int j = 0; j < syxbox::kSlotCount; ++j) {
    uint8_t* slot = bank + j * syxbox::kSlotBytes;
    const int n = j == 135 ? 128 : 256;
    const uint32_t address = (0x02u << 14) + 256u * j;  // 02-00-00 on, 256 bytes a packet
    slot[0] = static_cast<uint8_t>(address >> 14);
    slot[1] = static_cast<uint8_t>((address >> 7) & 0x7F);
    slot[2] = static_cast<uint8_t>(address & 0x7F);
    for (int k = 0; k < n; ++k) slot[3 + k] = static_cast<uint8_t>((j * 3 + k * 7 + seed) % 62 + 1);
    slot[3 + n] = 0xFF;
    if (n < 256) slot[4 + n] = 0xF7;
  }
}

// Roland's checksum: address and data bytes and it add up to a multiple of 128.
inline uint8_t roland_sum(const uint8_t* bytes, int n) {
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += bytes[i];
  return static_cast<uint8_t>((128 - (sum & 0x7F)) & 0x7F);
}

// rx_patch as a get patch leaves it after two well-formed replies.
inline void fill_got_patch(uint8_t (*rx)[280], int seed = 0) {
  std::memset(rx, 0x33, 2 * 280);
  const int data[2] = {256, 192};
  for (int r = 0; r < 2; ++r) {
    rx[r][0] = 0;
    rx[r][1] = static_cast<uint8_t>(r ? 2 : 0);
    rx[r][2] = 0;
    for (int k = 0; k < data[r]; ++k) rx[r][3 + k] = static_cast<uint8_t>((k * 5 + r + seed) & 0x7F);
    rx[r][3 + data[r]] = roland_sum(rx[r], 3 + data[r]);  // the checksum as received
    rx[r][4 + data[r]] = 0xF7;
  }
}

// Sounds whose every value is in range: each data byte 0 (blank names, every parameter at
// its least), a bank as a dump leaves it and rx_patch as a get patch leaves it. The bank area
// is one run of 448-byte patches from 02-00-00, cut into packets of 256 data bytes.
inline void fill_quiet_bank(uint8_t* bank) {
  fill_dumped_bank(bank);
  for (int j = 0; j < syxbox::kSlotCount; ++j) std::memset(bank + j * syxbox::kSlotBytes + 3, 0, j == 135 ? 128 : 256);
}
inline void set_bank_patch_byte(uint8_t* bank, int patch, int k, uint8_t value) {
  const int at = 448 * patch + k;
  bank[(at / 256) * syxbox::kSlotBytes + 3 + at % 256] = value;
}
inline void set_got_patch_byte(uint8_t (*rx)[280], int k, uint8_t value) {
  const int r = k < 256 ? 0 : 1, n = r ? 192 : 256;
  rx[r][3 + k - 256 * r] = value;
  rx[r][3 + n] = roland_sum(rx[r], 3 + n);
}
inline void fill_quiet_patch(uint8_t (*rx)[280]) {
  fill_got_patch(rx);
  for (int k = 0; k < 448; ++k) set_got_patch_byte(rx, k, 0);
}
// Bytes of a patch: the blocks upper partial 1, upper partial 2, upper common, lower partial 1,
// lower partial 2, lower common, patch, 64 bytes each; a partial's TVA level at its 35, of 0-100.
constexpr int kUpperP1TvaLevel = 0 * 64 + 35;
constexpr int kLowerP2TvaLevel = 4 * 64 + 35;

// The bank's packets as a standard .syx file holds them: F0h 41h 00h 14h, DT1 (12h) or DAT
// (42h), address, data, checksum, F7h.
inline Bytes bank_messages(const uint8_t* bank, uint8_t command) {
  Bytes out;
  for (int j = 0; j < syxbox::kSlotCount; ++j) {
    const uint8_t* slot = bank + j * syxbox::kSlotBytes;
    const int n = 3 + (j == 135 ? 128 : 256);
    out.insert(out.end(), {0xF0, 0x41, 0x00, 0x14, command});
    out.insert(out.end(), slot, slot + n);
    out.push_back(roland_sum(slot, n));
    out.push_back(0xF7);
  }
  return out;
}

// rx_patch's patch as a .syx holds it: DT1 messages of `chunk` data bytes from 00-00-00,
// the temporary area's address of each byte being its place in the patch.
inline Bytes patch_messages(const uint8_t (*rx)[280], int chunk) {
  Bytes data(rx[0] + 3, rx[0] + 259);
  data.insert(data.end(), rx[1] + 3, rx[1] + 195);
  Bytes out;
  for (int at = 0; at < 448; at += chunk) {
    const int n = std::min(chunk, 448 - at);
    Bytes body = {0, static_cast<uint8_t>(at >> 7), static_cast<uint8_t>(at & 0x7F)};
    body.insert(body.end(), data.begin() + at, data.begin() + at + n);
    out.insert(out.end(), {0xF0, 0x41, 0x00, 0x14, 0x12});
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(roland_sum(body.data(), static_cast<int>(body.size())));
    out.push_back(0xF7);
  }
  return out;
}

inline Bytes bytes_of(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

// Screen text of 0-based row `row` from column `col`, n cells.
inline std::string cells(rig::Rig& r, int col, int row, int n) { return r.text(col, row, n); }

}  // namespace disk_test
