// A MIDI link over an RtMidi port chosen by name (ALSA sequencer, JACK). RtMidi moves whole
// messages, so the card's byte stream is split into messages on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/link_reopen.h"
#include "host/message_splitter.h"
#include "host/rtmidi_built_in.h"
#include "machine/ports.h"

namespace host {

// Bytes handed over by another thread (RtMidi's), taken by the machine's. The fd is
// readable while bytes wait.
class ThreadInbox {
 public:
  ThreadInbox();
  ~ThreadInbox();
  ThreadInbox(const ThreadInbox&) = delete;
  ThreadInbox& operator=(const ThreadInbox&) = delete;

  void put(const uint8_t* bytes, size_t n);  // any thread
  // Appends what waits, at most `most` bytes (the rest waits on); gives the number appended.
  size_t take(std::vector<uint8_t>& out, size_t most = SIZE_MAX);
  void put_failure(const std::string& text);  // any thread; the first one counts
  bool failed();
  std::string take_failure();  // once
  void clear();                // bytes and failure gone, as new
  int fd() const { return fd_; }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  std::string failure_;
  bool failed_ = false;
  int fd_ = -1;
};

// Standard error pointed at /dev/null while it lives: alsa-lib, JACK and RtMidi write
// there when a back end is missing, and that would smear the screen.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

struct RtMidiPortNames {
  std::string api;  // "alsa", "jack"
  std::vector<std::string> inputs, outputs;
};
// The ports of every compiled RtMidi back end that starts here; `error` says plainly which
// did not ("no ALSA sequencer", "no JACK server running").
std::vector<RtMidiPortNames> rtmidi_ports(std::string& error);
// "ALSA sequencer" for "alsa", "JACK" for "jack", as the user knows them.
std::string rtmidi_api_display_name(const std::string& api);
// Case-insensitive "contains".
bool port_name_matches(const std::string& port_name, const std::string& wanted);
// The device a port belongs to, the same for its input and its output: without the ALSA
// client and port numbers, JACK's "-01" on a second client of one program, and a last
// word "in" or "out". "syxbox-sim-01:D-50 out" and "syxbox-sim:D-50 in" are both
// "syxbox-sim:D-50".
std::string rtmidi_device_key(const std::string& port_name);
// A port is wanted when its name or its device contains `wanted`.
bool port_wanted(const std::string& port_name, const std::string& wanted);

// "alsa:NAME" and "jack:NAME" ask for one back end; otherwise `api` is empty and each is
// tried, the ALSA sequencer first.
struct RtMidiTarget {
  std::string api, name;
};
RtMidiTarget parse_rtmidi_target(const std::string& text);

class RtMidiLink : public machine::MidiLink {
 public:
  explicit RtMidiLink(std::string name);  // the part of the port name to look for
  ~RtMidiLink() override;

  bool open(std::string& error) override;
  void close() override;
  void send(uint8_t byte, uint64_t start_us) override;
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override;
  std::string take_failure() override;
  int wait_fd() const override { return inbox_.fd(); }
  // While lost: the next time to look for the ports again.
  uint64_t next_event_us() const override { return lost_ ? reopen_.next_us() : machine::kNever; }

  // The ports it opened, once open.
  const std::string& input_port() const { return input_port_; }
  const std::string& output_port() const { return output_port_; }
  bool lost() const { return lost_; }

 private:
  struct Ports;
  bool open_ports(const std::string& api, const std::string& wanted, bool same_device, std::string& error);
  bool still_there();
  void lose(const std::string& reason);
  void try_reopen(uint64_t now_us);

  RtMidiTarget target_;
  std::unique_ptr<Ports> ports_;
  MessageSplitter splitter_;
  std::vector<uint8_t> message_;
  ThreadInbox inbox_;
  std::string input_port_, output_port_;
  std::string device_api_, device_key_;  // what was opened: a lost link looks for these again
  bool lost_ = false;
  std::string notice_;  // told once: lost, or back
  ReopenSchedule reopen_;
  WirePace pace_;
  uint64_t last_check_us_ = 0;
};

}  // namespace host
