// The synthesizer's side of the line as the input says: get patch, bulk dump or the
// acknowledge tests of bulk load read whatever bytes come, at whatever times. A crash, a
// sanitizer report, a write into a buffer the operation does not own or a receive ring
// out of its bounds fails the run.
//
// Input: a byte whose low three bits pick the operation, then a stream of steps. FFh
// waits for the next F7h the program sends and goes on 2 ms after it has crossed the wire
// (an answer); any other code is a gap followed by one byte from the synthesizer: below
// 80h 320 us plus 4 us a step, from 80h (code - 7Fh) squared times 64 us, up to a second.
//
// With bit 7 of the first byte set, a short input whose gaps are all under a millisecond
// runs a second time with a real-time byte (F8h-FFh) arriving with every n-th byte (n from
// bits 3-5, 2-9): the readers must not see them, so the result, the bytes stored and the
// bytes sent must be the same. (Longer gaps are left out: the program spends a few
// microseconds on each byte taken, which may move a quiet gap across its limit.)
//
// Whatever the bytes, a get or a dump that reports success holds records that are whole
// (check_patch_records, check_bank_image). With bit 6 of the first byte set, the rest of
// the input instead chooses a run against the simulated synthesizer (operation, faults,
// latencies, stalls, bursts, real-time bytes), which must keep the chaos test's property:
// a failure reported with its texts and its flag 0, or a success true byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bank/record_check.h"
#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/get_patch.h"
#include "exchange/transfer_chaos.h"
#include "fuzz_check.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "state/program_state.h"
#include "timed_bytes.h"

namespace {

using namespace syxbox;
using xtest::bank_slot;

class FuzzLink : public machine::MidiLink {
 public:
  FuzzLink(const uint8_t* data, size_t size, int realtime_every = 0)
      : data_(data), size_(size), realtime_every_(realtime_every) {}
  bool open(std::string&) override { return true; }
  void send(uint8_t byte, uint64_t start_us) override {
    sent.push_back(byte);
    if (byte == 0xF7) f7_times_.push_back(start_us + 320);
    plan();
  }
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override {
    plan();
    while (have_ && next_t_ <= now_us) {
      if (realtime_every_ > 0 && ++count_ % realtime_every_ == 0) {
        static constexpr uint8_t kRealtime[] = {0xF8, 0xFE, 0xFA, 0xFC, 0xFF, 0xF9, 0xFD, 0xFB};
        out.push_back(kRealtime[(count_ / realtime_every_) % sizeof kRealtime]);
      }
      out.push_back(next_b_);
      have_ = false;
      plan();
    }
  }
  std::vector<uint8_t> sent;
  uint64_t next_event_us() const override { return have_ ? next_t_ : machine::kNever; }

 private:
  // Schedules the next byte when the input and the program's answers allow.
  void plan() {
    while (!have_ && pos_ < size_) {
      const uint8_t code = data_[pos_];
      if (code == 0xFF) {
        if (answered_ >= f7_times_.size()) return;  // the program has not asked yet
        base_ = std::max(base_, f7_times_[answered_++] + 2000);
        ++pos_;
        continue;
      }
      if (pos_ + 1 >= size_) {
        pos_ = size_;
        return;
      }
      base_ += fuzz::gap_us(code);
      next_t_ = base_;
      next_b_ = data_[pos_ + 1];
      pos_ += 2;
      have_ = true;
    }
  }
  const uint8_t* data_;
  size_t size_;
  int realtime_every_;
  unsigned count_ = 0;
  size_t pos_ = 0;
  std::vector<uint64_t> f7_times_;
  size_t answered_ = 0;
  uint64_t base_ = 0;
  bool have_ = false;
  uint64_t next_t_ = 0;
  uint8_t next_b_ = 0;
};

// Whether the text stands at a cell of the transfer's window; checked at every machine
// turn, so it reads the cells in place.
bool shows(rig::Rig& r, int col, int row, const char* text) {
  for (int i = 0; text[i]; ++i)
    if (r.ch(15 + col + i, 3 + row) != text[i]) return false;
  return true;
}

struct Ran {
  int result = -1;
  std::vector<uint8_t> owned, sent;
};

Ran run_once(int op, const uint8_t* data, size_t size, int realtime_every) {
  FuzzLink link(data, size, realtime_every);
  rig::Options options;
  options.link = &link;
  options.virtual_time_limit_us = 5ull * 60 * 1000000;
  rig::Rig r(options);
  // The go at a transfer's prompt, then a key for whatever failure text waits.
  r.term.key_when(
      rig::on_new_frame(r.term, [&r] { return shows(r, 2, 7, "Press Esc t") || shows(r, 2, 9, "   OR Press"); }), 'g');
  r.term.key_when(rig::on_new_frame(r.term,
                                    [&r] {
                                      return shows(r, 3, 9, "    Press any") || shows(r, 1, 3, " Press any key") ||
                                             shows(r, 1, 4, " Press any key") || shows(r, 1, 5, " Press any key") ||
                                             shows(r, 1, 7, " Press any key");
                                    }),
                  'k');
  Ran out;
  fuzz::Markers markers;
  r.run([&] {
    midi_open(kMpuBase, 2);
    midi_set_handler(enqueue_byte);
    midi_uart();
    // The operation owns rx_patch (get) or bank_image (dump); a load only reads the image,
    // a bank as a dump leaves it.
    markers.fill(op == 0 ? fuzz::Markers::kRxPatchOwned : op == 1 ? fuzz::Markers::kBankOwned : 0);
    // A whole bank for the load to send (a load refuses anything else).
    for (int p = 0; p < kSlotCount; ++p) {
      uint8_t* slot = bank_slot(p);
      slot_address(p, slot);
      for (int i = 3; i < kSlotBytes; ++i) slot[i] &= 0x7F;
      slot[3 + slot_data_bytes(p)] = 0xFF;
      if (p == kLastSlot) slot[4 + slot_data_bytes(p)] = 0xF7;
    }
    markers.snapshot();
    if (op == 0) out.result = get_patch();
    else if (op == 1) out.result = bulk_dump(bank_image);
    else out.result = bulk_load(bank_image);
  });
  markers.check();
  fuzz::check_ring();
  if (op == 0) out.owned.assign(&rx_patch[0][0], &rx_patch[0][0] + sizeof rx_patch);
  if (op == 1) out.owned.assign(bank_image, bank_image + sizeof bank_image);
  out.sent = std::move(link.sent);
  return out;
}

// Short, and every gap well under the quiet gap.
bool fit_for_comparison(const uint8_t* data, size_t size) {
  size_t bytes = 0;
  for (size_t i = 0; i < size; ++bytes) {
    if (data[i] == 0xFF) {
      ++i;
      continue;
    }
    if (data[i] >= 0x80) return false;
    i += 2;
  }
  return bytes <= 600;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 0x40) {
    chaos::Choices choices(data + 1, size - 1);
    const chaos::Run run = chaos::make_run(choices);
    const std::string broken = chaos::check(run);
    if (!broken.empty()) {
      std::fprintf(stderr, "%s: %s\n", chaos::describe(run).c_str(), broken.c_str());
      fuzz::fail("a transfer reported what is not true");
    }
    return 0;
  }
  const int op = (data[0] & 0x07) % 3;
  const Ran plain = run_once(op, data + 1, size - 1, 0);
  if (plain.result == 1 && op == 0 &&
      check_patch_records(reinterpret_cast<const uint8_t(*)[kRxRecordBytes]>(plain.owned.data())) != -1)
    fuzz::fail("a damaged patch got as good");
  if (plain.result == 1 && op == 1 && check_bank_image(plain.owned.data()) != -1)
    fuzz::fail("a damaged bank dumped as good");
  if (std::getenv("SYXBOX_FUZZ_VERBOSE")) std::fprintf(stderr, "op %d result %d\n", op, plain.result);
  if (!(data[0] & 0x80) || !fit_for_comparison(data + 1, size - 1)) return 0;
  const Ran mixed = run_once(op, data + 1, size - 1, 2 + ((data[0] >> 3) & 7));
  if (mixed.result != plain.result) fuzz::fail("real-time bytes changed the result");
  if (mixed.owned != plain.owned) fuzz::fail("real-time bytes changed what was stored");
  if (mixed.sent != plain.sent) fuzz::fail("real-time bytes changed what was sent");
  return 0;
}
