// The simulated D-50: its side of every exchange, deterministic and independent of any
// link. It takes bytes with the times they have arrived and schedules its answers with
// the times they go out.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sim/memory.h"
#include "sim/options.h"
#include "sim/traffic_log.h"
#include "sim/transmitter.h"

namespace sim {

struct Counters {
  // received
  int rq1 = 0, dt1 = 0, dt1_bad = 0, rqd = 0, wsd = 0, dat = 0, dat_bad = 0;
  int acks_received = 0, eod_received = 0, rjc_received = 0, foreign_received = 0, realtime_received = 0;
  uint64_t bytes_in = 0;
  // sent
  int dt1_sent = 0, packets_sent = 0, acks_sent = 0, eod_sent = 0, rjc_sent = 0, err_sent = 0;
};

class Synth {
 public:
  enum class State { Idle, Dumping, Loading };

  explicit Synth(const Options& options = {});
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // Back to the state of a fresh start: factory bank, patch 0 in the temporary area,
  // nothing pending, empty log and counters.
  void reset();
  const Options& options() const { return options_; }
  void set_options(const Options& options) { options_ = options; }

  // One byte that has fully arrived at arrival_us; times never go back.
  void feed(uint8_t byte, uint64_t arrival_us);
  // Bytes as a sender paces them: the first arrives at first_arrival_us.
  void feed(const std::vector<uint8_t>& bytes, uint64_t first_arrival_us, uint64_t spacing_us = kByteWireUs);

  // Output: the bytes the host side has by now_us, oldest first.
  void take_output(uint64_t now_us, std::vector<uint8_t>& out) { tx_.take(now_us, out); }
  uint64_t next_delivery_us() const { return tx_.next_delivery_us(); }
  // Everything scheduled so far, with its times (tests, and a program that writes the
  // bytes to a real line at their start times).
  std::vector<OutByte> take_all_output() { return tx_.take_all(); }
  const std::deque<OutByte>& pending_output() const { return tx_.queue(); }
  void idle_until(uint64_t now_us) { tx_.idle_until(now_us); }

  // Memory and what the tests look at.
  Memory& memory() { return mem_; }
  TempArea& temp() { return mem_.temp; }
  BankArea& bank() { return mem_.bank; }
  void set_temp(const TempArea& t) { mem_.temp = t; }
  void set_bank(const BankArea& b) { mem_.bank = b; }
  const std::set<int>& sounding() const { return sounding_; }
  const TrafficLog& log() const { return log_; }
  std::vector<std::string> log_lines() const { return log_.lines(); }
  const Counters& counters() const { return counters_; }
  int realtime_sent() const { return tx_.realtime_sent(); }
  State state() const { return state_; }

 private:
  struct Answer {
    std::vector<uint8_t> bytes;
    int packet = -1;     // its place in the transfer, for the faults; -1: not a data packet
    bool faulty = true;  // false: sent again after ERR once its faults are spent
  };
  // Channel side (synth.cpp).
  void end_lone_status(uint64_t t);
  void status_byte(uint8_t status, uint64_t t);
  void data_byte(uint8_t value, uint64_t t);
  void channel_message(uint64_t t);
  void stray(uint64_t t, uint8_t value);
  void log_in(LogEntry e, uint64_t t);
  // System-exclusive side (exchanges.cpp).
  void sysex_message(uint64_t t);
  void sysex_cut(uint64_t t);
  void answer(std::vector<Answer> messages, uint64_t t);
  Answer data_packet(uint8_t command, uint32_t address, uint32_t size, int packet);
  void send_dump_packet(uint64_t t);
  bool faults_spent() const { return sent_again_ >= options_.fault_times; }
  bool store(uint32_t address, const uint8_t* data, size_t n, bool temp_only);
  void load_packet(const LogEntry& e, const uint8_t* body, uint64_t t);
  // When an answer of that kind to a message received at t goes out.
  uint64_t answer_at(uint8_t kind, uint64_t t);

  Options options_;
  Memory mem_;
  Transmitter tx_;
  TrafficLog log_;
  Counters counters_;
  std::set<int> sounding_;
  State state_ = State::Idle;

  // Input framing.
  std::vector<uint8_t> sysex_;
  bool in_sysex_ = false;
  uint8_t status_ = 0;
  uint8_t data_[2] = {0, 0};
  int got_ = 0;
  bool fresh_status_ = false;  // a status byte with no message after it yet
  bool last_was_stray_ = false;

  // The dump in progress.
  uint32_t dump_start_ = 0, dump_end_ = 0;
  int dump_packet_ = 0;
  int load_packet_ = 0;  // DAT packets received in the load in progress, not counting those asked again
  int sent_again_ = 0;   // times the packet under way was asked for again (ERR)
  uint32_t rng_ = 1;     // latency jitter
};

}  // namespace sim
