#include "e2e/jack_server.h"

#include <jack/jack.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace e2e {
namespace {

bool on_path(const std::string& program) {
  const char* path = ::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    size_t colon = dirs.find(':', from);
    if (colon == std::string::npos) colon = dirs.size();
    if (::access((dirs.substr(from, colon - from) + "/" + program).c_str(), X_OK) == 0) return true;
    from = colon + 1;
  }
  return false;
}

}  // namespace

bool jack_server_answers() {
  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
  jack_client_t* c = jack_client_open("syxbox-test-probe", JackNoStartServer, nullptr);
  if (!c) return false;
  jack_client_close(c);
  return true;
}

JackServer::~JackServer() { stop(); }

bool JackServer::start(std::string& why_not) {
  if (!on_path("jackd")) {
    why_not = "jackd is not installed (Debian package jackd1)";
    return false;
  }
  name_ = "syxbox-test-" + std::to_string(::getpid());
  if (const char* d = ::getenv("JACK_DEFAULT_SERVER")) {
    had_default_ = true;
    saved_default_ = d;
  }
  ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  const std::string log = "/tmp/" + name_ + ".log";
  const pid_t pid = ::fork();
  if (pid < 0) {
    why_not = "cannot fork";
    return false;
  }
  if (pid == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen(log.c_str(), "w", stdout);
    ::dup2(1, 2);
    ::setpgid(0, 0);
    ::execlp("jackd", "jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  for (int waited = 0; waited < 10000; waited += 50) {
    if (jack_server_answers()) {
      ::unlink(log.c_str());
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why_not = "jackd ended at once (see " + log + ")";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop();
  why_not = "jackd did not answer within 10 s";
  return false;
}

void JackServer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 5000 && ::waitpid(pid_, &status, WNOHANG) == 0; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (!name_.empty()) {
    name_.clear();
    if (had_default_) ::setenv("JACK_DEFAULT_SERVER", saved_default_.c_str(), 1);
    else ::unsetenv("JACK_DEFAULT_SERVER");
  }
}

}  // namespace e2e
