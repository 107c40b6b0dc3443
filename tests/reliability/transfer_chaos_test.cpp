// Thousands of transfers against a synthesizer and a line that misbehave at random, each
// from a seed: none reports a success that is not true byte for byte, each succeeds where
// its faults stay within the tolerances and fails where one goes past. A failing run prints
// its seed; SYXBOX_CHAOS_SEED=N reruns that one alone, SYXBOX_CHAOS_RUNS=N sets the count.
#include <gtest/gtest.h>

#include <cstdlib>

#include "exchange/transfer_chaos.h"

namespace {

constexpr int kShards = 20;
constexpr int kDefaultRuns = 2000;

int total_runs() {
  const char* n = std::getenv("SYXBOX_CHAOS_RUNS");
  return n ? std::atoi(n) : kDefaultRuns;
}

void check_seed(uint32_t seed) {
  chaos::Choices choices(seed);
  const chaos::Run run = chaos::make_run(choices);
  const std::string broken = chaos::check(run);
  EXPECT_EQ(broken, "") << "seed " << seed << " (SYXBOX_CHAOS_SEED=" << seed << "): " << chaos::describe(run);
}

class TransferChaos : public testing::TestWithParam<int> {};

TEST_P(TransferChaos, EveryRunFailsOpenlyOrReportsTheTruth) {
  if (const char* one = std::getenv("SYXBOX_CHAOS_SEED")) {
    if (GetParam() == 0) check_seed(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
    return;
  }
  for (int seed = GetParam(); seed < total_runs(); seed += kShards) check_seed(static_cast<uint32_t>(seed));
}

INSTANTIATE_TEST_SUITE_P(Shard, TransferChaos, testing::Range(0, kShards));

}  // namespace
