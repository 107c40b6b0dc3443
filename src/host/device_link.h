// A MIDI link over a character device that carries raw MIDI bytes: an ALSA raw MIDI node,
// an OSS /dev/midi node, a serial port or a pseudo-terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/link_reopen.h"
#include "machine/ports.h"

namespace host {

// Where a `--midi` device argument leads: "hw:CARD,DEV[,SUB]" (as amidi -l shows it)
// becomes /dev/snd/midiC<card>D<dev>, a card given by its id is looked up under
// /proc/asound; anything else is a path as it stands.
struct DevicePath {
  std::string path;
  int card = -1, device = -1, subdevice = -1;  // from a hw: name
};
bool resolve_device_path(const std::string& argument, DevicePath& out, std::string& error,
                         const std::string& dev_snd = "/dev/snd", const std::string& proc_asound = "/proc/asound");

// Puts a terminal line (serial port, pseudo-terminal) in raw mode: every byte value passes
// as it is, with no echo, line editing or flow control.
bool make_raw_line(int fd, std::string& why);

class DeviceLink : public machine::MidiLink {
 public:
  static constexpr size_t kOutLimit = 4096;  // bytes held back while the device cannot take them
  static constexpr uint64_t kRetryUs = 2000;

  explicit DeviceLink(std::string argument) : name_(std::move(argument)) {}
  ~DeviceLink() override { close(); }
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  bool open(std::string& error) override;
  void close() override;
  void send(uint8_t byte, uint64_t start_us) override;
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override;
  std::string take_failure() override;
  int wait_fd() const override { return fd_; }
  // While bytes are held back, a wake soon after the last turn, to try them again; while
  // lost, the next time to look for the device.
  uint64_t next_event_us() const override;

  const std::string& path() const { return path_.path; }
  bool lost() const { return lost_; }
  uint64_t dropped() const { return dropped_; }  // bytes lost to a full outgoing buffer

 private:
  bool open_device(std::string& error);
  void flush();
  void lose(const std::string& reason);
  void try_reopen(uint64_t now_us, bool at_message_start);

  std::string name_;
  DevicePath path_;
  int fd_ = -1;
  bool lost_ = false;
  std::string failure_;  // told once: lost, or back
  ReopenSchedule reopen_;
  bool resync_ = false;  // back in the middle of a message: its rest is not sent
  std::vector<uint8_t> pending_;
  uint64_t dropped_ = 0;
  uint64_t last_turn_us_ = 0;
  WirePace pace_;
};

}  // namespace host
