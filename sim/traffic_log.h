// The traffic both ways, decoded, with times: for tests and for the user who wants to see
// what went over the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sysex.h"

namespace sim {

enum class Dir { In, Out };

struct LogEntry {
  uint64_t t_us = 0;  // in: its last byte has arrived; out: its first byte starts
  Dir dir = Dir::In;
  // "RQ1" "DT1" "WSD" "RQD" "DAT" "ACK" "EOD" "ERR" "RJC", "Roland 4Ch" (another command),
  // "foreign sysex", "note on", "note off", "All Notes Off", "control", "program change",
  // "channel message", "lone status", "stray".
  std::string name;
  uint32_t address = 0;
  int size = -1;      // RQ1, RQD, WSD: the size field; DT1, DAT: data bytes; stray: bytes
  int checksum = -1;  // as carried, -1 when there is none
  bool checksum_ok = true;
  bool complete = true;  // ended with F7h (system exclusive)
  int channel = -1;
  int key = -1;      // note key, controller number, program number, maker id, status byte
  int value = -1;    // velocity, controller value
  std::string note;  // what the synthesizer made of it, e.g. "ignored", "unexpected"

  std::string text() const;
};

// A system-exclusive message from F0h on, with F7h at the end when complete. A D-50
// message for another device byte than the unit's is not the unit's: foreign.
LogEntry decode_sysex(const std::vector<uint8_t>& msg, bool complete, uint8_t device = kDevice);

class TrafficLog {
 public:
  void add(const LogEntry& e) { entries_.push_back(e); }
  void clear() { entries_.clear(); }
  const std::vector<LogEntry>& entries() const { return entries_; }
  LogEntry& at(size_t i) { return entries_.at(i); }
  LogEntry* last() { return entries_.empty() ? nullptr : &entries_.back(); }
  std::vector<std::string> lines() const;
  // The entries of one name and direction, in order.
  std::vector<LogEntry> find(const std::string& name, Dir dir) const;

 private:
  std::vector<LogEntry> entries_;
};

}  // namespace sim
