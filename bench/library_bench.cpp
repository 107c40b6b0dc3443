// The patch library at the size of a large collection: 2,000 bank files made here (128,000
// patches, a third of them an earlier sound under another name) added from one directory
// tree, then 1,000 finds of parts of stored names and 200 searches for the ten sounds
// nearest a patch, 200 first pages of finds by values. Aims: the import under 5 s, a find
// under 5 ms at the 99th percentile, a similar under 20 ms and the first page of a find by
// values under 5 ms at the 99th percentile, the database under 40 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bank/bank_image.h"
#include "cli/library_import.h"
#include "d50/parameters.h"
#include "formats/bank_fixture.h"
#include "formats/formats.h"
#include "library/bank_area.h"
#include "library/library.h"

namespace {

namespace fs = std::filesystem;
using namespace syxbox::library;
using formats_test::name_code;

constexpr int kBanks = 2000;
constexpr int kFinds = 1000;
constexpr int kSimilars = 200;
constexpr int kWheres = 200;
constexpr int kTails = 20;
constexpr size_t kModestHits = 1000;  // the rest of a bank (reverb and the like) is seldom all its own
constexpr size_t kLargeHits = 10000;  // from a tenth of the library up, what a find costs is its patches
constexpr std::pair<const char*, double> kAims[] = {
    {"import_s", 5}, {"find_p99_ms", 5}, {"similar_p99_ms", 20}, {"where_p99_ms", 5}, {"db_MB", 40}};

const char* const kSyllables[] = {"ka", "lo", "ven", "tri", "sa", "mor", "el",  "qui", "da", "rhu", "po",  "zen",
                                  "ba", "fi", "gor", "ly",  "mu", "nex", "or",  "pa",  "ri", "sto", "ta",  "ux",
                                  "vo", "wa", "xe",  "yo",  "ze", "an",  "bri", "cor", "dy", "eu",  "fla", "gi"};

// Two made-up words and a number, as varied as the names of a large collection.
std::string invented_name(std::mt19937& rng) {
  auto word = [&](int syllables) {
    std::string w;
    for (int i = 0; i < syllables; ++i) w += kSyllables[rng() % std::size(kSyllables)];
    if (rng() % 2) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
  };
  const std::string s = word(2 + static_cast<int>(rng() % 2)) + " " + word(1 + static_cast<int>(rng() % 2)) + " " +
                        std::to_string(rng() % 100);
  return s.substr(0, syxbox::kNameChars);
}

void set_name(Patch& p, const std::string& name) {
  for (int i = 0; i < syxbox::kNameChars; ++i)
    p[syxbox::kNameOffset + i] = i < static_cast<int>(name.size()) ? name_code(name[i]) : 0;
}

struct Collection {
  fs::path dir;
  std::vector<std::string> names;
};

// Every third patch is an earlier one's sound under a new name.
Collection make_collection() {
  Collection c;
  c.dir = fs::temp_directory_path() / ("syxbox-library-bench-" + std::to_string(getpid()));
  fs::create_directories(c.dir);
  std::mt19937 rng(18);
  std::vector<Patch> sounds;
  std::vector<BankTail> tails(kTails);
  for (auto& t : tails)
    for (auto& b : t) b = static_cast<uint8_t>(rng() & 0x7F);
  for (int bank = 0; bank < kBanks; ++bank) {
    BankArea area{};
    for (int n = 0; n < syxbox::kPatchCount; ++n) {
      Patch p{};
      if ((bank * syxbox::kPatchCount + n) % 3 == 2) {
        p = sounds[rng() % sounds.size()];
      } else {
        for (auto& b : p) b = static_cast<uint8_t>(rng() & 0x7F);
        sounds.push_back(p);
      }
      const std::string name = invented_name(rng);
      set_name(p, name);
      c.names.push_back(name);
      put_patch(area, n, p);
    }
    put_tail(area, tails[static_cast<size_t>(bank % kTails)]);
    syxbox::formats::BankImage image;
    const Image built = image_of_area(area);
    std::copy(built.begin(), built.end(), image.bytes.begin());
    const auto bytes = syxbox::formats::write_d50(image);
    const fs::path sub = c.dir / ("set" + std::to_string(bank / 100));
    fs::create_directories(sub);
    std::ofstream(sub / ("bank" + std::to_string(bank) + ".d50"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return c;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_LibraryImportAndFind(benchmark::State& state) {
  const Collection c = make_collection();
  ::sync();  // the collection's own 70 MB on the disk first: the import is timed alone
  const std::string db = (c.dir / "library.db").string();
  for (auto _ : state) {
    fs::remove(db);
    Library lib(db);
    auto start = std::chrono::steady_clock::now();
    const cli::ImportSummary sum = cli::import_paths(lib, {(c.dir).string()});
    const double import_s = seconds_since(start);
    state.SetIterationTime(import_s);

    // Parts of stored names, some with a wildcard, as a user would type them.
    std::mt19937 rng(5);
    std::vector<double> find_ms, modest_ms;
    size_t hits = 0, max_hits = 0, large_hits = 0;
    double large_ms = 0;
    for (int i = 0; i < kFinds; ++i) {
      const std::string& name = c.names[rng() % c.names.size()];
      const size_t len = 3 + rng() % 4;
      const size_t at = rng() % (name.size() - std::min(name.size(), len) + 1);
      std::string text = name.substr(at, len);
      if (i % 4 == 0 && text.size() > 3) text[1] = '?';
      if (i % 8 == 1) text = text.substr(0, 2) + "*" + text.substr(2);
      start = std::chrono::steady_clock::now();
      const size_t found = lib.find(text).size();
      find_ms.push_back(seconds_since(start) * 1e3);
      hits += found;
      max_hits = std::max(max_hits, found);
      // A find's time grows with what it gives back: apart, those a user would read through.
      if (found <= kModestHits) modest_ms.push_back(find_ms.back());
      if (found >= kLargeHits) large_ms += find_ms.back(), large_hits += found;
    }
    std::sort(find_ms.begin(), find_ms.end());
    std::sort(modest_ms.begin(), modest_ms.end());
    const Stats st = lib.stats();

    // The ten nearest sounds to a patch: the first reads every sound from the library (as a
    // command run once does), the others only measure.
    start = std::chrono::steady_clock::now();
    lib.similar(1, 10);
    state.counters["similar_first_ms"] = seconds_since(start) * 1e3;
    std::vector<double> similar_ms;
    for (int i = 0; i < kSimilars; ++i) {
      const int64_t id = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(st.patches));
      start = std::chrono::steady_clock::now();
      lib.similar(id, 10);
      similar_ms.push_back(seconds_since(start) * 1e3);
    }
    std::sort(similar_ms.begin(), similar_ms.end());
    state.counters["similar_p50_ms"] = similar_ms[similar_ms.size() / 2];
    state.counters["similar_p99_ms"] = similar_ms[similar_ms.size() * 99 / 100];

    // The first page of a find by values: one or two parameters, each against a value of
    // its range, whatever the number of hits.
    std::vector<double> where_ms;
    double where_hits = 0;
    for (int i = 0; i < kWheres; ++i) {
      Filter filter;
      for (int t = 0; t <= i % 2; ++t) {
        const auto param = static_cast<size_t>(rng() % d50::kParams.size());
        const int max = d50::kParams[param].max();
        filter.where.push_back({param, static_cast<Condition::Op>(rng() % 6), static_cast<int>(rng() % (max + 1))});
      }
      start = std::chrono::steady_clock::now();
      const Page page = lib.find_page("", filter, 100);
      where_ms.push_back(seconds_since(start) * 1e3);
      where_hits += static_cast<double>(page.total);
    }
    state.counters["where_first_ms"] = where_ms.front();  // the values laid out a parameter at a time first
    std::sort(where_ms.begin(), where_ms.end());
    state.counters["where_p50_ms"] = where_ms[where_ms.size() / 2];
    state.counters["where_p99_ms"] = where_ms[where_ms.size() * 99 / 100];
    state.counters["where_hits_per_find"] = where_hits / kWheres;
    state.counters["import_s"] = import_s;
    state.counters["patches"] = static_cast<double>(st.patches);
    state.counters["sounds"] = static_cast<double>(st.sounds);
    state.counters["files"] = sum.files_added;
    state.counters["find_p50_ms"] = find_ms[find_ms.size() / 2];
    state.counters["find_p99_ms"] = find_ms[find_ms.size() * 99 / 100];
    state.counters["modest_finds"] = static_cast<double>(modest_ms.size());
    state.counters["modest_find_p99_ms"] = modest_ms[modest_ms.size() * 99 / 100];
    state.counters["large_find_us_per_patch"] = large_hits ? large_ms * 1e3 / static_cast<double>(large_hits) : 0;
    state.counters["find_max_hits"] = static_cast<double>(max_hits);
    state.counters["hits_per_find"] = static_cast<double>(hits) / kFinds;
    state.counters["db_MB"] = static_cast<double>(st.bytes) / 1e6;
    // Each aim beside its figure (the counters come in name order): a figure should stay under it.
    for (const auto& [figure, aim] : kAims) state.counters[std::string(figure) + "_aim"] = aim;
  }
  std::error_code ec;
  if (!std::getenv("SYXBOX_BENCH_KEEP")) fs::remove_all(c.dir, ec);
}

}  // namespace

BENCHMARK(BM_LibraryImportAndFind)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
