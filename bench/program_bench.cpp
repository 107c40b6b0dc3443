// The real syxbox on a pseudo-terminal of 80 x 25, as a user's terminal drives it: the
// time from start to the main menu drawn, the share of a core it takes while a screen
// waits for input (floor 0), the time from a key to the changed screen and the bytes that
// change take, and its peak resident memory.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench_report.h"
#include "sim_on_pty.h"

namespace {

uint64_t mono_us() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

const char kDown[] = "\x1b[B";
const char kF1[] = "\x1bOP";
const char kMenuText[] = "BULK DUMP FROM SYNTH TO PC";

class Program {
 public:
  // Starts `binary args...` on a new pseudo-terminal.
  bool start(const std::vector<std::string>& argv) {
    winsize ws{25, 80, 0, 0};
    started_us_ = mono_us();
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }
  ~Program() { stop(); }

  // Reads until `text` has come after `from` (an offset in the output); false on timeout.
  bool wait_for(const std::string& text, size_t from, int timeout_ms) {
    const uint64_t until = mono_us() + uint64_t(timeout_ms) * 1000;
    while (out_.find(text, from) == std::string::npos) {
      if (mono_us() > until || !read_some(int((until - mono_us()) / 1000) + 1)) return false;
    }
    return true;
  }
  // Reads until the output has been quiet for `quiet_ms`; the time its last byte came.
  uint64_t settle(int quiet_ms) {
    while (read_some(quiet_ms)) {
    }
    return last_byte_us_;
  }
  void send(const std::string& keys) {
    sent_us_ = mono_us();
    if (write(fd_, keys.data(), keys.size()) < 0) return;
  }
  // The time the program has spent on a processor, in nanoseconds.
  uint64_t cpu_ns() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    uint64_t ns = 0;
    in >> ns;
    return ns;
  }
  // Ends it; its peak resident memory in KiB.
  long stop() {
    if (pid_ <= 0) return 0;
    kill(pid_, SIGTERM);
    int status = 0;
    rusage ru{};
    wait4(pid_, &status, 0, &ru);
    pid_ = -1;
    close(fd_);
    return ru.ru_maxrss;
  }
  size_t size() const { return out_.size(); }
  uint64_t started_us() const { return started_us_; }
  uint64_t sent_us() const { return sent_us_; }
  uint64_t first_after_send_us() const { return first_after_send_us_; }

 private:
  bool read_some(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    last_byte_us_ = mono_us();
    if (first_after_send_us_ < sent_us_) first_after_send_us_ = last_byte_us_;
    out_.append(buf, size_t(n));
    return true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
  uint64_t started_us_ = 0, sent_us_ = 0, last_byte_us_ = 0, first_after_send_us_ = 0;
};

std::vector<std::string> with_sim() { return {SYXBOX_BINARY, "--midi", "sim"}; }

void BM_StartToMainMenu(benchmark::State& state) {
  uint64_t total = 0, runs = 0;
  for (auto _ : state) {
    Program p;
    if (!p.start(with_sim()) || !p.wait_for(kMenuText, 0, 5000)) return state.SkipWithError("no main menu");
    total += p.settle(50) - p.started_us();
    ++runs;
  }
  bench::put(state, "menu_drawn_ms", double(total) / double(runs) / 1000.0);  // aim < 5
}

// The share of a core over `seconds` while the program waits for input.
double idle_cpu_pct(Program& p, int seconds) {
  p.settle(200);
  const uint64_t c0 = p.cpu_ns(), t0 = mono_us();
  p.settle(seconds * 1000);  // nothing comes while it waits
  return 100.0 * double(p.cpu_ns() - c0) / 1000.0 / double(mono_us() - t0);
}

using bench::SimOnPty;

// The main menu and a help page waiting, with --midi sim and over a device link.
void BM_IdleCpu(benchmark::State& state) {
  const bool device = state.range(0) == 1;
  for (auto _ : state) {
    SimOnPty sim;
    if (device && !sim.start()) return state.SkipWithError("syxbox-sim did not start");
    Program p;
    if (!p.start(device ? std::vector<std::string>{SYXBOX_BINARY, "--midi", sim.path()} : with_sim()) ||
        !p.wait_for(kMenuText, 0, 5000))
      return state.SkipWithError("no main menu");
    bench::put(state, "menu_cpu_pct", idle_cpu_pct(p, 5));  // floor 0, aim < 0.2
    const size_t mark = p.size();
    p.send(kF1);
    if (!p.wait_for("HELP", mark, 2000)) return state.SkipWithError("no help page");
    bench::put(state, "help_cpu_pct", idle_cpu_pct(p, 5));
    bench::put(state, "peak_rss_mib", double(p.stop()) / 1024.0);  // aim < 8
  }
}

// A bank dumped from the in-process synthesizer, then the bank listing: the bar moved
// one row, the time to the changed screen and the bytes written for it.
void BM_BankListing(benchmark::State& state) {
  for (auto _ : state) {
    Program p;
    if (!p.start(with_sim()) || !p.wait_for(kMenuText, 0, 5000)) return state.SkipWithError("no main menu");
    p.settle(200);
    p.send(std::string(kDown) + kDown + "\r");
    p.settle(300);
    size_t mark = p.size();
    p.send(" ");  // the go at the prompt
    if (!p.wait_for(kMenuText, mark, 30000)) return state.SkipWithError("the dump did not come back to the menu");
    p.settle(300);
    mark = p.size();
    std::string to_pick;  // the bar is back on the first item
    for (int i = 0; i < 5; ++i) to_pick += kDown;
    p.send(to_pick + "\r");
    if (!p.wait_for("Patch", mark, 3000)) return state.SkipWithError("no bank listing");
    bench::put(state, "list_cpu_pct", idle_cpu_pct(p, 5));  // floor 0, aim < 0.2
    double bytes = 0, first_ms = 0, last_ms = 0;
    constexpr int kMoves = 10;
    for (int i = 0; i < kMoves; ++i) {
      mark = p.size();
      p.send(kDown);
      const uint64_t last = p.settle(100);
      bytes += double(p.size() - mark);
      first_ms += double(p.first_after_send_us() - p.sent_us()) / 1000.0;
      last_ms += double(last - p.sent_us()) / 1000.0;
    }
    bench::put(state, "bar_move_bytes", bytes / kMoves);           // aim <= 150
    bench::put(state, "key_to_first_byte_ms", first_ms / kMoves);  // aim < 2
    bench::put(state, "key_to_screen_ms", last_ms / kMoves);
    bench::put(state, "peak_rss_mib", double(p.stop()) / 1024.0);
  }
}

BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->ArgName("device_link")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BankListing)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
