// Runs the real binary: as a plain process, or in a detached tmux session of a given size
// that tests type into and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Result {
  int status = -1;  // exit status, 128 + n for a signal, -1 when it had to be killed
  std::string out, err;
};

// Runs argv with stdin from stdin_path; kills it when it has not ended in timeout_ms.
Result run(const std::vector<std::string>& argv, const std::string& stdin_path = "/dev/null", int timeout_ms = 10000);

// Quotes a word for sh.
std::string sh_quote(const std::string& word);

class Tmux {
 public:
  static bool available();

  Tmux();
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts a shell command in a new session; the pane stays after the command ends so its
  // last screen can be read, and the shell writes down its exit status.
  bool start(const std::string& shell_command, int cols = 80, int rows = 25);
  bool send_keys(const std::vector<std::string>& key_names);  // tmux names: Enter, Escape, F1, x
  bool send_hex(const std::vector<uint8_t>& bytes);           // raw bytes, e.g. mouse reports
  bool resize(int cols, int rows);
  std::string capture();
  // Polls the pane (a few seconds at most) until it shows the text.
  bool wait_for(const std::string& text, int timeout_ms = 5000);
  // The command's exit status once it has ended (128 + n for signal n), or -1 when it did
  // not end in time.
  int wait_exit(int timeout_ms = 5000);
  // The command started (the child of the pane's shell), or -1.
  int command_pid();
  // A tmux format of the pane, e.g. "#{alternate_on}" or "#{mouse_sgr_flag}".
  std::string format(const std::string& fmt);
  const std::string& dir() const { return dir_; }  // private, removed at the end

 private:
  Result tmux(std::vector<std::string> args);
  void watch_for_the_test_ending();
  std::string socket_, dir_, config_, status_path_;
  bool started_ = false;
  int watcher_ = -1;
};

}  // namespace e2e
