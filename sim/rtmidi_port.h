// The simulator's end of an RtMidi link: a virtual input and output of its own, which
// syxbox finds with --midi rtmidi:NAME. Read and written like a non-blocking line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class RtMidiPort {
 public:
  RtMidiPort();
  ~RtMidiPort();
  RtMidiPort(const RtMidiPort&) = delete;
  RtMidiPort& operator=(const RtMidiPort&) = delete;

  // "NAME", or "alsa:NAME" / "jack:NAME" for one back end; the ALSA sequencer is tried
  // before JACK. False with the reason when neither takes the ports.
  bool open(const std::string& target, std::string& error);
  const std::string& name() const;
  const std::string& api() const;  // "ALSA", "JACK"
  int fd() const;                  // readable while bytes wait

  // As write(2) and read(2) on a non-blocking line: written bytes go out as whole
  // messages as they complete; a read with nothing there is -1 with EAGAIN.
  ssize_t write(const uint8_t* bytes, size_t n);
  ssize_t read(uint8_t* buf, size_t n);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
