// A running syxbox-sim on a pseudo-terminal of its own, its traffic log collected in a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/tmux.h"

namespace e2e {

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts `syxbox-sim --pty --log` with the extra arguments, its output in `dir` as
  // NAME.log and NAME.err, and waits (bounded) for the path it prints. False when it did
  // not come up.
  bool start(const std::string& dir, const std::vector<std::string>& extra = {}, const std::string& name = "sim",
             int timeout_ms = 5000);
  // Before start: RtMidi ports named `port` instead of a pseudo-terminal.
  void use_rtmidi(const std::string& port) { line_ = {"--rtmidi", port}; }
  // What syxbox --midi takes to reach it: the pseudo-terminal's path, or rtmidi:PORT.
  const std::string& pty() const { return pty_; }
  pid_t pid() const { return pid_; }

  std::string log() const;     // standard output so far: the banner and the traffic
  std::string errors() const;  // standard error so far
  // Lines of the log holding `text`.
  int count(const std::string& text) const;
  // Polls the log until `text` occurs at least `times` times.
  bool wait_for(const std::string& text, int timeout_ms, int times = 1) const;

  // SIGTERM and a wait: the simulator ends in order (writing --dump-bank). Its exit
  // status, or -1 when it had to be killed.
  int stop(int timeout_ms = 5000);
  // SIGKILL: the line goes away at once, as when a cable is pulled.
  void kill_now();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  // The pseudo-terminal's other end, held until the end of the test: a killed simulator's
  // number stays taken, so that neither another test's simulator nor its tmux pane can come
  // up on the same path for this test's syxbox to reopen.
  int hold_ = -1;
  std::vector<std::string> line_{"--pty"};
  std::string pty_, out_path_, err_path_;
};

// The real syxbox in tmux, worked as a user does: with the mouse, since a double click
// chooses an item wherever the highlight bar happens to be.
class Syxbox {
 public:
  // Starts `syxbox --midi MIDI` (and `options`, words for the shell) with `dir` as its current
  // directory.
  bool start(const std::string& dir, const std::string& midi, const std::string& options = "");
  // A left double click on a cell (1-based, as the terminal counts).
  bool choose(int col, int row);
  bool right_press(int col, int row);
  bool right_release(int col, int row);
  // The main menu, with nothing over it.
  bool wait_main_menu(int timeout_ms = 5000);
  // Esc in the main menu with something got from the synthesizer not saved: the question,
  // and Enter to quit.
  bool quit_unsaved();
  // Polls the pane until `pred(screen)` holds.
  template <class Pred>
  bool wait_until(Pred pred, int timeout_ms);

  Tmux tmux;
};

// Main menu rows, where a click chooses the item.
constexpr int kMenuCol = 30;
constexpr int kGetPatchRow = 7, kSendPatchRow = 8, kBulkDumpRow = 9, kBulkLoadRow = 10, kDiskFilesRow = 11;
// The disk menu's.
constexpr int kDiskCol = 32;
constexpr int kPatchSaveRow = 7, kPatchLoadRow = 8, kBankSaveRow = 9, kBankLoadRow = 10;
// The main menu's question before it quits with something unsaved.
constexpr const char* kQuitQuestion = ". Quit ? Enter=Yes Esc=No";
// The first name of a file list.
constexpr int kFirstFileCol = 8, kFirstFileRow = 5;

// The whole of a file, or empty.
std::string slurp(const std::string& path);

// A directory of its own for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> names() const;  // what it holds, sorted

 private:
  std::string path_;
};

// A bank file as syxbox saves it, holding the simulator's factory bank, or the bank area given
// (34688 bytes).
bool write_factory_bank_file(const std::string& path);
bool write_bank_file(const std::string& path, const std::string& bank);

// Log lines without their times, e.g. "out DAT 02-00-00 data 256 sum 15 good", for the
// lines holding `text`.
std::vector<std::string> log_lines(const std::string& log, const std::string& text);

}  // namespace e2e

#include <chrono>
#include <thread>

template <class Pred>
bool e2e::Syxbox::wait_until(Pred pred, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (pred(tmux.capture())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
