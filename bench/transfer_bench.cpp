// The four transfers against the in-process simulated synthesizer on the real clock, each
// beside its floor: the time the program's own schedule needs on a perfect line (every
// prescribed pause and every byte's 320 us, overlapped where they overlap, plus the
// synthesizer's latency where an answer gates the next step).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>

#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/get_patch.h"
#include "exchange/send_patch.h"
#include "host/real_clock.h"
#include "host/sim_link.h"
#include "machine/machine.h"
#include "midi/mpu401.h"
#include "shell/program_state.h"
#include "shell/state_reset.h"

namespace {

constexpr uint64_t kByteUs = 320;
constexpr uint64_t kLatencyUs = 2000;  // the simulated synthesizer's default

// A terminal that shows nothing and hands over the keys it is given.
class QuietTerminal : public host::Terminal {
 public:
  bool take(std::string&) override { return taken_ = true; }
  void give_back() override { taken_ = false; }
  bool taken() const override { return taken_; }
  bool has_colours() const override { return true; }
  void present(const uint8_t*, const host::CursorView&, const host::PointerView&) override {}
  void poll_input(uint64_t, std::vector<host::InputEvent>& out) override {
    for (; keys > 0; --keys) out.push_back({host::InputEvent::Kind::Key, ' ', 0x39});
  }
  int keys = 0;

 private:
  bool taken_ = false;
};

// Floors, in microseconds, from the operations' timelines.
// Bytes: 1000 bytes through midi_put, the last handed over 999 byte times after the first.
constexpr uint64_t kBytesFloorUs = 999 * kByteUs;
// Get: the lone F7h and the request (14 bytes, the last handed over 13 byte times after
// the first), 20 ms, then 1 ms for each of the 260 bytes stored of the first reply, 5 ms,
// 1 ms before each of the 196 of the second. The replies arrive well ahead of the reader.
constexpr uint64_t kGetFloorUs = 13 * kByteUs + 20000 + 260 * 1000 + 5000 + 196 * 1000;
// Send: 266 bytes, 30 ms, 202 bytes, 100 ms, the 7-byte silencing sequence.
constexpr uint64_t kSendFloorUs = 265 * kByteUs + 30000 + 201 * kByteUs + 100000 + 6 * kByteUs;
// Dump: 20 ms, the request, 100 ms, 25 ms (packet 0 has arrived by then); then each ACK
// (6 bytes), the latency and the next packet (266 bytes, the last 138) before the next
// ACK; the last ACK handed over.
constexpr uint64_t kDumpFloorUs = 20000 + 12 * kByteUs + 100000 + 25000 +
                                  134 * (6 * kByteUs + kLatencyUs + 266 * kByteUs) +
                                  (6 * kByteUs + kLatencyUs + 138 * kByteUs) + 5 * kByteUs;
// Load: 25 ms, the request, 25 ms; then 20 ms, the packet, 15 ms each (the ACK is in by
// then); 25 ms and EOD.
constexpr uint64_t kLoadFloorUs = 25000 + 12 * kByteUs + 25000 + 135 * (20000 + 265 * kByteUs + 15000) +
                                  (20000 + 137 * kByteUs + 15000) + 25000 + 5 * kByteUs;

// The bank as a dump leaves it in the image: address, data, FFh, one packet a slot.
void fill_bank_image(const sim::BankArea& bank) {
  for (int p = 0; p < syxbox::kSlotCount; ++p) {
    uint8_t* slot = syxbox::bank_slot(p);
    const uint32_t address = sim::kBankAddress + 256u * uint32_t(p);
    slot[0] = uint8_t((address >> 14) & 0x7F);
    slot[1] = uint8_t((address >> 7) & 0x7F);
    slot[2] = uint8_t(address & 0x7F);
    const int n = p == 135 ? 128 : 256;
    for (int i = 0; i < n; ++i) slot[3 + i] = bank[size_t(p) * 256 + size_t(i)];
    slot[3 + n] = 0xFF;
    if (n < 256) slot[4 + n] = 0xF7;
  }
}

enum class Op { Bytes, Get, Send, Dump, Load };

// One operation on a fresh program and machine; its wall time in microseconds, or 0 when
// it did not succeed.
uint64_t run_once(Op op) {
  syxbox::reset_program_state();
  host::RealClock clock;
  QuietTerminal term;
  host::SimLink link;
  std::string error;
  link.open(error);
  if (op == Op::Dump || op == Op::Load) term.keys = 1;  // the go at the prompt
  if (op == Op::Load) fill_bank_image(link.synth().bank());
  if (op == Op::Send) {
    for (int k = 0; k < 448; ++k) syxbox::patch_rows[k / 64][k % 64] = uint8_t((k * 3) & 0x7F);
  }
  machine::Machine pc(clock, term, &link);
  uint64_t wall = 0;
  int ok = 0;
  pc.run([&] {
    syxbox::midi_open(syxbox::kMpuBase, 2);
    syxbox::midi_set_handler(syxbox::enqueue_byte);
    syxbox::midi_uart();
    if (op == Op::Send) syxbox::rows_to_tx();
    const uint64_t t0 = clock.now_us();
    switch (op) {
      case Op::Bytes:
        for (int i = 0; i < 1000; ++i) syxbox::midi_put(0x40);  // data bytes with no status: ignored
        ok = 1;
        break;
      case Op::Get: ok = syxbox::get_patch(); break;
      case Op::Send: syxbox::send_patch(); ok = 1; break;
      case Op::Dump: ok = syxbox::bulk_dump(syxbox::bank_image); break;
      case Op::Load: ok = syxbox::bulk_load(syxbox::bank_image); break;
    }
    wall = clock.now_us() - t0;
  });
  const auto& c = link.synth().counters();
  if (op == Op::Send && c.dt1 != 2) ok = 0;
  if (op == Op::Load && c.dat != 136) ok = 0;
  return ok ? wall : 0;
}

void report(benchmark::State& state, Op op, uint64_t floor_us) {
  uint64_t total = 0, runs = 0;
  for (auto _ : state) {
    const uint64_t wall = run_once(op);
    if (wall == 0) {
      state.SkipWithError("the transfer did not succeed");
      return;
    }
    state.SetIterationTime(double(wall) / 1e6);
    total += wall;
    ++runs;
  }
  const double wall_ms = double(total) / double(runs) / 1000.0;
  const double floor_ms = double(floor_us) / 1000.0;
  state.counters["wall_ms"] = wall_ms;
  state.counters["floor_ms"] = floor_ms;
  state.counters["ratio"] = wall_ms / floor_ms;
}

void BM_ByteOutput(benchmark::State& s) { report(s, Op::Bytes, kBytesFloorUs); }
void BM_GetPatch(benchmark::State& s) { report(s, Op::Get, kGetFloorUs); }
void BM_SendPatch(benchmark::State& s) { report(s, Op::Send, kSendFloorUs); }
void BM_BulkDump(benchmark::State& s) { report(s, Op::Dump, kDumpFloorUs); }
void BM_BulkLoad(benchmark::State& s) { report(s, Op::Load, kLoadFloorUs); }

BENCHMARK(BM_ByteOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SendPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BulkDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BulkLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
