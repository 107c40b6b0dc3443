// The program on the virtual clock, where only its own work costs time: a whole bank dump
// against the simulated synthesizer, and the exchange fuzzer's target run over its seeds
// and their mutations (without the fuzzer's driver and sanitizers, which `make fuzz` adds).
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_report.h"
#include "exchange/bulk_dump.h"
#include "host/sim_link.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "state/program_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void BM_VirtualBulkDump(benchmark::State& state) {
  uint64_t cpu = 0, runs = 0;
  for (auto _ : state) {
    host::SimLink link;
    rig::Options o;
    o.link = &link;
    rig::Rig r(o);
    int ok = 0;
    uint64_t c0 = 0;
    r.run([&] {
      syxbox::midi_open(syxbox::kMpuBase, 2);
      syxbox::midi_set_handler(syxbox::enqueue_byte);
      syxbox::midi_uart();
      r.pc->keyboard().keys.push_back('g');  // the go at the prompt
      c0 = bench::thread_cpu_us();
      ok = syxbox::bulk_dump(syxbox::bank_image);
      cpu += bench::thread_cpu_us() - c0;
    });
    if (ok != 1) return state.SkipWithError("the dump did not succeed");
    ++runs;
  }
  bench::put(state, "cpu_ms", double(cpu) / double(runs) / 1000.0);  // aim < 5
}

std::vector<std::vector<uint8_t>> seeds() {
  std::vector<std::vector<uint8_t>> out;
  const std::string dir = SYXBOX_SOURCE_DIR "/fuzz/corpus/exchange_fuzz";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    closedir(d);
  }
  return out;
}

// Each seed as it is, then with a few bytes changed as a fuzzer would (a fixed sequence,
// so that runs compare).
void BM_ExchangeFuzzRuns(benchmark::State& state) {
  const auto corpus = seeds();
  if (corpus.empty()) return state.SkipWithError("no seeds");
  uint32_t rng = 1;
  const auto next = [&] { return rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5; };
  uint64_t runs = 0;
  const uint64_t c0 = bench::thread_cpu_us();
  for (auto _ : state) {
    for (const auto& seed : corpus) {
      std::vector<uint8_t> input = seed;
      if (runs % 2 && input.size() > 1)  // the first byte, the operation, stays
        for (int k = 0; k < 3; ++k) input[1 + next() % (input.size() - 1)] = uint8_t(next());
      LLVMFuzzerTestOneInput(input.data(), input.size());
      ++runs;
    }
  }
  bench::put(state, "runs_per_cpu_s", double(runs) / (double(bench::thread_cpu_us() - c0) / 1e6));  // aim > 1000
}

BENCHMARK(BM_VirtualBulkDump)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ExchangeFuzzRuns)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
