#include "e2e/sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/memory.h"
#include "sim/sysex.h"

namespace e2e {
namespace {

const char kSimBinary[] = SYXBOX_SIM_BINARY;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits up to timeout_ms for the child; its status, or -2 while it still runs.
int reap(pid_t pid, int timeout_ms) {
  int status = 0;
  for (int waited = 0;; waited += 10) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (waited >= timeout_ms) return -2;
    sleep_ms(10);
  }
}

}  // namespace

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "syxbox-e2e-work-XXXXXX").string();
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> out;
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(path_, ignored)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool write_factory_bank_file(const std::string& path) {
  const sim::Memory memory;
  return write_bank_file(path, std::string(memory.bank.begin(), memory.bank.end()));
}

bool write_bank_file(const std::string& path, const std::string& bank) {
  std::vector<uint8_t> file;
  constexpr size_t kPacket = 256;
  for (size_t from = 0; from < bank.size(); from += kPacket) {
    sim::put_addr(file, sim::kBankAddress + uint32_t(from));
    const size_t n = std::min(kPacket, bank.size() - from);
    file.insert(file.end(), bank.begin() + long(from), bank.begin() + long(from + n));
    file.push_back(0xFF);  // where the checksum was
    file.push_back(sim::kEox);
  }
  file.push_back(sim::kEox);
  file.push_back(sim::kEox);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(out.flush());
}

std::vector<std::string> log_lines(const std::string& log, const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) == std::string::npos) continue;
    const size_t ms = line.find(" ms ");
    out.push_back(ms == std::string::npos ? line : line.substr(ms + 4));
  }
  return out;
}

namespace {
const char kSyxboxBinary[] = SYXBOX_BINARY;

std::vector<uint8_t> mouse_report(int button, int col, int row, bool press) {
  const std::string s =
      "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) + (press ? "M" : "m");
  return {s.begin(), s.end()};
}
}  // namespace

bool Syxbox::start(const std::string& dir, const std::string& midi, const std::string& options) {
  return tmux.start("cd " + sh_quote(dir) + " && " + sh_quote(kSyxboxBinary) + " --midi " + sh_quote(midi) +
                    (options.empty() ? "" : " " + options));
}

bool Syxbox::choose(int col, int row) {
  for (int k = 0; k < 2; ++k)
    if (!tmux.send_hex(mouse_report(0, col, row, true)) || !tmux.send_hex(mouse_report(0, col, row, false)))
      return false;
  return true;
}

bool Syxbox::right_press(int col, int row) { return tmux.send_hex(mouse_report(2, col, row, true)); }
bool Syxbox::right_release(int col, int row) { return tmux.send_hex(mouse_report(2, col, row, false)); }

bool Syxbox::wait_main_menu(int timeout_ms) {
  // The items show, and no popup (with its shadow) is drawn over them.
  return wait_until(
      [](const std::string& screen) {
        return screen.find("GET  PATCH FROM SYNTH TEMP AREA") != std::string::npos &&
               screen.find("BULK DUMP FROM SYNTH TO PC") != std::string::npos &&
               screen.find("\u2502\u2500\u2510") == std::string::npos;
      },
      timeout_ms);
}

bool Syxbox::quit_unsaved() {
  return tmux.send_keys({"Escape"}) && tmux.wait_for(kQuitQuestion) && tmux.send_keys({"Enter"});
}

SimProcess::~SimProcess() {
  if (running()) stop(2000);
  if (hold_ >= 0) close(hold_);
}

bool SimProcess::start(const std::string& dir, const std::vector<std::string>& extra, const std::string& name,
                       int timeout_ms) {
  out_path_ = dir + "/" + name + ".log";
  err_path_ = dir + "/" + name + ".err";
  std::vector<std::string> argv{kSimBinary};
  argv.insert(argv.end(), line_.begin(), line_.end());
  argv.push_back("--log");
  argv.insert(argv.end(), extra.begin(), extra.end());
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    setpgid(0, 0);                     // a ^C meant for the test run does not reach it twice
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nor does it outlive a test run that was killed
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  pid_ = pid;
  // "syxbox-sim: on /dev/pts/N; start syxbox --midi /dev/pts/N", or on rtmidi:PORT
  const std::string lead = "syxbox-sim: on ";
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    const std::string out = log();
    const size_t at = out.find(lead);
    const size_t end = at == std::string::npos ? at : out.find(';', at);
    if (end != std::string::npos) {
      pty_ = out.substr(at + lead.size(), end - at - lead.size());
      if (pty_.rfind("/dev/", 0) == 0) hold_ = open(pty_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      return true;
    }
    if (reap(pid_, 0) != -2) {
      pid_ = -1;
      return false;
    }
    sleep_ms(10);
  }
  kill_now();
  return false;
}

std::string SimProcess::log() const { return slurp(out_path_); }
std::string SimProcess::errors() const { return slurp(err_path_); }

int SimProcess::count(const std::string& text) const {
  std::istringstream in(log());
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

bool SimProcess::wait_for(const std::string& text, int timeout_ms, int times) const {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (count(text) >= times) return true;
    sleep_ms(50);
  }
  return false;
}

int SimProcess::stop(int timeout_ms) {
  if (!running()) return -1;
  kill(pid_, SIGTERM);
  int status = reap(pid_, timeout_ms);
  if (status == -2) {
    kill(pid_, SIGKILL);
    reap(pid_, 2000);
    status = -1;
  }
  pid_ = -1;
  return status;
}

void SimProcess::kill_now() {
  if (!running()) return;
  kill(pid_, SIGKILL);
  reap(pid_, 2000);
  pid_ = -1;
}

}  // namespace e2e
