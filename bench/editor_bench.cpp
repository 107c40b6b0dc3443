// The patch editor on the virtual clock, where waiting costs nothing and only the program's
// own work costs processor time: a key to its DT1 on the wire, the share of a core a held
// key takes, and a ten-second sweep of one parameter against the synthesizer's 20 ms gap.
#include <string>
#include <vector>

#include "bench_report.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "state/program_state.h"
#include "view/patch_editor.h"

namespace {

constexpr uint8_t kTab = 9, kRight = 77, kLeft = 75;
constexpr uint64_t kStartUs = 1000000;  // the first key, once the editor is drawn
constexpr uint64_t kByteUs = 320;

struct Dt1 {
  uint64_t first_us, end_us;  // its first byte's start, its last byte's end
  int address, value;
};
std::vector<Dt1> dt1s(const rig::WireLink& wire) {
  std::vector<Dt1> out;
  std::vector<uint8_t> m;
  uint64_t first = 0;
  for (const auto& b : wire.sent) {
    if (b.value == 0xF0) m.clear(), first = b.t_us;
    m.push_back(b.value);
    if (b.value == 0xF7 && m.size() == 11 && m[4] == 0x12)
      out.push_back({first, b.t_us + kByteUs, (m[5] << 14) | (m[6] << 7) | m[7], m[8]});
  }
  return out;
}

// The editor on upper partial 1's TVF cutoff (byte 13, 0 to 100), at 50, the keys given
// by `script` after the two Tabs and thirteen Downs that reach it; the thread's processor
// time of the whole run.
uint64_t run_editor(rig::Rig& r, const std::function<void()>& script) {
  r.term.key(kTab, 100000);
  r.term.key(kTab, 150000);
  for (int i = 0; i < 13; ++i) r.term.ext_key(80, 200000 + 10000 * i);
  script();
  const uint64_t c0 = bench::thread_cpu_us();
  r.run([] {
    syxbox::midi_open(syxbox::kMpuBase, 2);
    syxbox::midi_set_handler(syxbox::enqueue_byte);
    syxbox::midi_uart();
    std::fill(&syxbox::patch_rows[0][0], &syxbox::patch_rows[0][0] + syxbox::kPatchBytes, 0);
    syxbox::patch_rows[0][13] = 50;
    syxbox::patch_ready = 1;
    syxbox::edit_held_patch();
  });
  return bench::thread_cpu_us() - c0;
}

// One key, the editor idle: from the key to its DT1's first byte, and to its last byte's end
// (floor: 11 bytes at 320 us, 3.52 ms).
void BM_EditorKeyToDt1(benchmark::State& state) {
  double first_ms = 0, last_ms = 0;
  int runs = 0;
  for (auto _ : state) {
    rig::Rig r;
    run_editor(r, [&] {
      r.term.ext_key(kRight, kStartUs);
      r.term.key(27, kStartUs + 500000);
      r.term.key(13, kStartUs + 600000);  // leaving unkept: yes
    });
    const auto sent = dt1s(r.wire);
    if (sent.size() != 1) return state.SkipWithError("not one DT1");
    first_ms += double(sent[0].first_us - kStartUs) / 1000.0;
    last_ms += double(sent[0].end_us - kStartUs) / 1000.0;
    ++runs;
  }
  bench::put(state, "to_first_byte_ms", first_ms / runs);  // aim < 2
  bench::put(state, "to_last_byte_ms", last_ms / runs);    // floor 3.52
}

// A key held for ten seconds at a terminal's repeat rate (every 33 ms), the value going up
// and down its range: the processor time over the ten seconds it covers.
void BM_EditorHeldKeyCpu(benchmark::State& state) {
  double pct = 0;
  int runs = 0;
  constexpr uint64_t kHeldUs = 10000000, kRepeatUs = 33000;
  for (auto _ : state) {
    rig::Rig r;
    const uint64_t cpu = run_editor(r, [&] {
      int i = 0;
      for (uint64_t t = kStartUs; t < kStartUs + kHeldUs; t += kRepeatUs, ++i)
        r.term.ext_key((i / 50) % 2 ? kLeft : kRight, t);
      r.term.key(27, kStartUs + kHeldUs + 100000);
      r.term.key(13, kStartUs + kHeldUs + 200000);
    });
    pct += 100.0 * double(cpu) / double(kStartUs + kHeldUs + 200000);
    ++runs;
  }
  bench::put(state, "cpu_pct", pct / runs);  // aim < 2
}

// Ten seconds of keys every 5 ms, faster than the gap, the value going up and down its
// range: at most one DT1 every 20 ms (501 in ten seconds), the last one the value held.
void BM_EditorTenSecondSweep(benchmark::State& state) {
  int messages = 0, last_ok = 1;
  double closest_ms = 1e9;
  constexpr uint64_t kSweepUs = 10000000, kKeyUs = 5000;
  for (auto _ : state) {
    rig::Rig r;
    run_editor(r, [&] {
      int i = 0;
      for (uint64_t t = kStartUs; t < kStartUs + kSweepUs; t += kKeyUs, ++i)
        r.term.ext_key((i / 70) % 2 ? kLeft : kRight, t);
      r.term.key(27, kStartUs + kSweepUs + 100000);
      r.term.key(13, kStartUs + kSweepUs + 200000);
    });
    const auto sent = dt1s(r.wire);
    messages = int(sent.size());
    for (size_t i = 1; i < sent.size(); ++i)
      closest_ms = std::min(closest_ms, double(sent[i].first_us - sent[i - 1].end_us) / 1000.0);
    last_ok = !sent.empty() && sent.back().address == 13 && sent.back().value == syxbox::patch_rows[0][13];
  }
  bench::put(state, "dt1s", messages);              // aim <= 501
  bench::put(state, "closest_gap_ms", closest_ms);  // floor 20
  bench::put(state, "ends_on_value_shown", last_ok);
}

}  // namespace

BENCHMARK(BM_EditorKeyToDt1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorHeldKeyCpu)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditorTenSecondSweep)->Unit(benchmark::kMillisecond)->Iterations(3);
