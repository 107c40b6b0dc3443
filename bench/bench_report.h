// What every benchmark prints: its figure beside the floor the figure cannot beat and the
// aim it should meet. Benchmarks report; they never fail the build.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>

namespace bench {

// Processor time of the calling thread, user and system, in microseconds.
inline uint64_t thread_cpu_us() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return uint64_t(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000u +
         uint64_t(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

inline void put(benchmark::State& state, const char* name, double value) { state.counters[name] = value; }

}  // namespace bench
