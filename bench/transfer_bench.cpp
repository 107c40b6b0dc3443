// The transfers on the real clock, each beside its floor: the time the program's own
// schedule needs on a perfect line (every prescribed pause and every byte's 320 us,
// overlapped where they overlap, plus the synthesizer's latency where an answer gates the
// next step), and the share of a core the program takes meanwhile (floor 0). Once against
// the in-process simulated synthesizer, once over a pseudo-terminal to syxbox-sim.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_report.h"
#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/exchange_fixture.h"
#include "exchange/get_patch.h"
#include "exchange/send_patch.h"
#include "host/device_link.h"
#include "host/real_clock.h"
#include "host/sim_link.h"
#include "machine/machine.h"
#include "midi/mpu401.h"
#include "rig/sim_synth.h"
#include "sim/memory.h"
#include "sim_on_pty.h"
#include "state/program_state.h"
#include "state/state_reset.h"

namespace {

constexpr uint64_t kByteUs = 320;
constexpr uint64_t kLatencyUs = 2000;  // the simulated synthesizer's default

// A terminal that shows nothing and hands over the keys it is given.
class QuietTerminal : public machine::Terminal {
 public:
  bool take(std::string&) override { return taken_ = true; }
  void give_back() override { taken_ = false; }
  bool taken() const override { return taken_; }
  bool has_colours() const override { return true; }
  void present(const uint8_t*, const machine::CursorView&, const machine::PointerView&) override {}
  void poll_input(uint64_t, std::vector<machine::InputEvent>& out) override {
    for (; keys > 0; --keys) out.push_back({machine::InputEvent::Kind::Key, ' ', 0x39});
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

// Fast load, gated by the answers: 25 ms, the request, 25 ms; then the 136 packets on the
// wire back to back (135 of 266 bytes and one of 138) with one ACK (6 bytes) and one
// latency after each; 25 ms and EOD. Aim: within 1.05 of it.
constexpr uint64_t kFastLoadFloorUs =
    25000 + 12 * kByteUs + 25000 + (135 * 266 + 138) * kByteUs + 136 * (6 * kByteUs + kLatencyUs) + 25000 + 5 * kByteUs;

// The bank as a dump leaves it in the image: address, data, FFh, one packet a slot.
void fill_bank_image(const sim::BankArea& bank) {
  for (int p = 0; p < syxbox::kSlotCount; ++p) {
    uint8_t* slot = xtest::bank_slot(p);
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

enum class Op { Bytes, Get, Send, Dump, Load, FastLoad };

struct Run {
  bool ok = false;
  uint64_t wall_us = 0;  // the host's monotonic time, not the machine's clock
  uint64_t cpu_us = 0;
};

uint64_t steady_us() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// One operation on a fresh program and machine over `link`.
Run run_once(Op op, machine::MidiLink& link) {
  syxbox::reset_program_state();
  host::RealClock clock;
  QuietTerminal term;
  if (op == Op::Dump || op == Op::Load || op == Op::FastLoad) term.keys = 1;  // the go at the prompt
  if (op == Op::Load || op == Op::FastLoad) fill_bank_image(sim::Memory{}.bank);
  if (op == Op::Send) {
    for (int k = 0; k < 448; ++k) syxbox::patch_rows[k / 64][k % 64] = uint8_t((k * 3) & 0x7F);
  }
  machine::Machine pc(clock, term, &link);
  Run r;
  int ok = 0;
  pc.run([&] {
    syxbox::midi_open(syxbox::kMpuBase, 2);
    syxbox::midi_set_handler(syxbox::enqueue_byte);
    syxbox::midi_uart();
    if (op == Op::Send) syxbox::rows_to_tx();
    const uint64_t t0 = steady_us(), c0 = bench::thread_cpu_us();
    switch (op) {
      case Op::Bytes:
        for (int i = 0; i < 1000; ++i) syxbox::midi_put(0x40);  // data bytes with no status: ignored
        ok = 1;
        break;
      case Op::Get: ok = syxbox::get_patch(); break;
      case Op::Send:
        syxbox::send_patch();
        ok = 1;
        break;
      case Op::Dump: ok = syxbox::bulk_dump(syxbox::bank_image); break;
      case Op::Load: ok = syxbox::bulk_load(syxbox::bank_image); break;
      case Op::FastLoad:
        syxbox::load_gated = true;
        ok = syxbox::bulk_load(syxbox::bank_image);
        break;
    }
    r.wall_us = steady_us() - t0;
    r.cpu_us = bench::thread_cpu_us() - c0;
  });
  r.ok = ok == 1;
  return r;
}

// `link` gives the link for each run; `arrived` checks the synthesizer's side after it.
template <class Link, class Arrived>
void report(benchmark::State& state, Op op, uint64_t floor_us, Link link, Arrived arrived) {
  uint64_t wall = 0, cpu = 0, runs = 0;
  for (auto _ : state) {
    machine::MidiLink& l = link();
    const Run r = run_once(op, l);
    if (!r.ok || !arrived(l)) return state.SkipWithError("the transfer did not succeed");
    state.SetIterationTime(double(r.wall_us) / 1e6);
    wall += r.wall_us;
    cpu += r.cpu_us;
    ++runs;
  }
  const double wall_ms = double(wall) / double(runs) / 1000.0;
  bench::put(state, "wall_ms", wall_ms);
  bench::put(state, "floor_ms", double(floor_us) / 1000.0);
  bench::put(state, "ratio", wall_ms / (double(floor_us) / 1000.0));  // aim <= 1.02 (fast load 1.05)
  bench::put(state, "cpu_pct", 100.0 * double(cpu) / double(wall));   // floor 0, aim < 2
}

// In process: a fresh simulated synthesizer on each run's fresh clock.
template <Op op>
void in_process(benchmark::State& state, uint64_t floor_us) {
  std::unique_ptr<host::SimLink> link;
  const auto make = [&]() -> machine::MidiLink& { return *(link = std::make_unique<host::SimLink>()); };
  const auto arrived = [](machine::MidiLink& l) {
    sim::Synth& synth = *rig::synth_of(l);
    if (op == Op::Send) return synth.counters().dt1 == 2;
    if (op == Op::Load || op == Op::FastLoad) return synth.counters().dat == 136 && synth.bank() == sim::Memory{}.bank;
    return true;
  };
  report(state, op, floor_us, make, arrived);
}

using bench::SimOnPty;

template <Op op>
void over_pty(benchmark::State& state, uint64_t floor_us) {
  SimOnPty sim;
  if (!sim.start()) return state.SkipWithError("syxbox-sim did not start");
  host::DeviceLink link(sim.path());
  std::string error;
  if (!link.open(error)) return state.SkipWithError(error.c_str());
  report(
      state, op, floor_us, [&]() -> machine::MidiLink& { return link; }, [](machine::MidiLink&) { return true; });
}

void BM_ByteOutput(benchmark::State& s) { in_process<Op::Bytes>(s, kBytesFloorUs); }
void BM_GetPatch(benchmark::State& s) { in_process<Op::Get>(s, kGetFloorUs); }
void BM_SendPatch(benchmark::State& s) { in_process<Op::Send>(s, kSendFloorUs); }
void BM_BulkDump(benchmark::State& s) { in_process<Op::Dump>(s, kDumpFloorUs); }
void BM_BulkLoad(benchmark::State& s) { in_process<Op::Load>(s, kLoadFloorUs); }
void BM_FastLoad(benchmark::State& s) { in_process<Op::FastLoad>(s, kFastLoadFloorUs); }
void BM_PtyGetPatch(benchmark::State& s) { over_pty<Op::Get>(s, kGetFloorUs); }
void BM_PtySendPatch(benchmark::State& s) { over_pty<Op::Send>(s, kSendFloorUs); }
void BM_PtyBulkDump(benchmark::State& s) { over_pty<Op::Dump>(s, kDumpFloorUs); }
void BM_PtyBulkLoad(benchmark::State& s) { over_pty<Op::Load>(s, kLoadFloorUs); }
void BM_PtyFastLoad(benchmark::State& s) { over_pty<Op::FastLoad>(s, kFastLoadFloorUs); }

BENCHMARK(BM_ByteOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SendPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BulkDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BulkLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FastLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PtyGetPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PtySendPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PtyBulkDump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PtyBulkLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PtyFastLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
