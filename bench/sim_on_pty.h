// syxbox-sim on a pseudo-terminal of its own, for as long as a benchmark runs: the peer of
// the device-link figures.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace bench {

class SimOnPty {
 public:
  // False when the simulator did not start or named no pseudo-terminal.
  bool start() {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(SYXBOX_SIM_BINARY, SYXBOX_SIM_BINARY, "--pty", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Its first line names the pseudo-terminal: "... /dev/pts/N; ...".
    std::string banner;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') banner += c;
    close(out[0]);
    const size_t at = banner.find("/dev/");
    if (at == std::string::npos) return false;
    path_ = banner.substr(at, banner.find(';', at) - at);
    return true;
  }
  ~SimOnPty() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& path() const { return path_; }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

}  // namespace bench
