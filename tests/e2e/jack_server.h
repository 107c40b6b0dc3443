// A JACK server of the test's own: a private server name, no sound hardware (the dummy
// back end), stopped at the end. Children started while it runs find it through
// JACK_DEFAULT_SERVER.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

class JackServer {
 public:
  JackServer() = default;
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // False with the reason (for a skip) when jackd is not installed or does not come up.
  bool start(std::string& why_not);
  void stop();
  bool running() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_, saved_default_;
  bool had_default_ = false;
};

// Whether a client can reach the server JACK_DEFAULT_SERVER names now.
bool jack_server_answers();

}  // namespace e2e
