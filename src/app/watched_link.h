// A MIDI link that passes everything through and counts the handshake data packets (DAT)
// going each way, so that a transfer's progress is seen without looking into the program. A
// packet sent again after an ERR is not counted twice.
#pragma once

#include <functional>

#include "machine/ports.h"

namespace app {

class WatchedLink : public machine::MidiLink {
 public:
  WatchedLink(machine::MidiLink& inner, std::function<void()> on_packet) : inner_(inner), on_packet_(std::move(on_packet)) {}
  bool open(std::string& error) override { return inner_.open(error); }
  void close() override { inner_.close(); }
  void send(uint8_t byte, uint64_t start_us) override;
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override;
  std::string take_failure() override { return inner_.take_failure(); }
  int wait_fd() const override { return inner_.wait_fd(); }
  uint64_t next_event_us() const override { return inner_.next_event_us(); }

  int packets_sent() const { return sent_packets_; }
  int packets_received() const { return received_packets_; }

 private:
  enum class Kind { None, Dat, Err };
  // F0 41 dev 14 and the command: a DAT packet or an ERR, whatever the device number.
  struct Framer {
    int at = -1;  // bytes of the header seen, -1 outside one
    Kind take(uint8_t byte);
  };
  bool counts(Kind kind, int& packets);
  machine::MidiLink& inner_;
  std::function<void()> on_packet_;
  Framer sent_, received_;
  int sent_packets_ = 0, received_packets_ = 0;
  bool asked_again_ = false;
};

}  // namespace app
