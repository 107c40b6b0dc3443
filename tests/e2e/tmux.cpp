#include "e2e/tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "syxbox-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The programs under test read none of the developer's settings: a settings file or
// SYXBOX_MIDI of theirs would change what every test meets. A test of the settings gives
// its own.
[[maybe_unused]] const bool kSettingsSetAside = [] {
  setenv("XDG_CONFIG_HOME", "/nonexistent/syxbox-e2e-settings", 1);
  unsetenv("SYXBOX_MIDI");
  return true;
}();

}  // namespace

std::string sh_quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Result run(const std::vector<std::string>& argv, const std::string& stdin_path, int timeout_ms) {
  Result r;
  const std::string dir = make_temp_dir();
  if (dir.empty() || argv.empty()) return r;
  const std::string out_path = dir + "/out", err_path = dir + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(stdin_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test run killed takes its programs with it
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    unsetenv("TMUX");
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited <= timeout_ms; waited += 5) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    sleep_ms(5);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else {
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  std::filesystem::remove_all(dir);
  return r;
}

bool Tmux::available() { return run({"tmux", "-V"}).status == 0; }

Tmux::Tmux() {
  static std::atomic<int> counter{0};
  socket_ = "syxbox-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  dir_ = make_temp_dir();
  config_ = dir_ + "/tmux.conf";
  std::ofstream(config_) << "set -g remain-on-exit on\nset -g status off\nset -g history-limit 100\n";
}

Tmux::~Tmux() {
  if (watcher_ > 0) {
    kill(watcher_, SIGTERM);
    waitpid(watcher_, nullptr, 0);
  }
  if (started_) tmux({"kill-server"});
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

Result Tmux::tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-u", "-L", socket_, "-f", config_});
  return run(args, "/dev/null", 5000);
}

// The tmux server outlives the test process that started it: killed (a timeout, a ^C) the
// test would leave the program under test running, reopening its device paths, which a later
// test's simulator may be given again. A watcher ends the server once the test has gone.
void Tmux::watch_for_the_test_ending() {
  const pid_t test = getpid();
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGHUP);
  sigaddset(&both, SIGTERM);
  sigprocmask(SIG_BLOCK, &both, nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    int sig = SIGHUP;
    if (getppid() == test) sigwait(&both, &sig);
    if (sig == SIGTERM) _exit(0);  // the test ended the session itself
    sigprocmask(SIG_UNBLOCK, &both, nullptr);
    execlp("tmux", "tmux", "-L", socket_.c_str(), "kill-server", static_cast<char*>(nullptr));
    _exit(127);
  }
  sigprocmask(SIG_UNBLOCK, &both, nullptr);
  watcher_ = pid;
}

bool Tmux::start(const std::string& shell_command, int cols, int rows) {
  started_ = true;
  if (watcher_ <= 0) watch_for_the_test_ending();
  status_path_ = dir_ + "/status";
  const std::string wrapped = shell_command + "; echo $? > " + sh_quote(status_path_);
  return tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows), wrapped})
             .status == 0;
}

bool Tmux::send_keys(const std::vector<std::string>& key_names) {
  std::vector<std::string> args{"send-keys", "-t", "e2e"};
  args.insert(args.end(), key_names.begin(), key_names.end());
  return tmux(args).status == 0;
}

bool Tmux::send_hex(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> args{"send-keys", "-t", "e2e", "-H"};
  char hex[3];
  for (uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    args.push_back(hex);
  }
  return tmux(args).status == 0;
}

bool Tmux::resize(int cols, int rows) {
  return tmux({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)}).status == 0;
}

std::string Tmux::capture() { return tmux({"capture-pane", "-p", "-t", "e2e"}).out; }

bool Tmux::wait_for(const std::string& text, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (capture().find(text) != std::string::npos) return true;
    sleep_ms(50);
  }
  return false;
}

int Tmux::wait_exit(int timeout_ms) {
  // Read from the shell, not from tmux: a dead pane can show no status when tmux has
  // seen its terminal close before the process was reaped.
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    const std::string s = read_file(status_path_);
    if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
    sleep_ms(50);
  }
  return -1;
}

std::string Tmux::format(const std::string& fmt) {
  std::string s = tmux({"display-message", "-p", "-t", "e2e", fmt}).out;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

int Tmux::command_pid() {
  // The shell's child: scan /proc for the process whose parent is the pane's shell.
  const int shell = std::atoi(format("#{pane_pid}").c_str());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path().string() + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == shell && shell > 0) return std::atoi(name.c_str());
  }
  return -1;
}

}  // namespace e2e
