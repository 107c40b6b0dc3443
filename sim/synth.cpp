// Input framing and the channel messages: notes, All Notes Off, program change.
#include "sim/synth.h"

namespace sim {
namespace {

constexpr size_t kMaxSysex = 1024;  // longer than any D-50 message

int data_bytes_of(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
  }
}

}  // namespace

Synth::Synth(const Options& options) : options_(options), tx_(options_) { reset(); }

void Synth::reset() {
  mem_.factory_reset();
  tx_.reset();
  log_.clear();
  counters_ = {};
  sounding_.clear();
  state_ = State::Idle;
  sysex_.clear();
  in_sysex_ = false;
  status_ = 0;
  got_ = 0;
  fresh_status_ = false;
  last_was_stray_ = false;
  dump_start_ = dump_end_ = 0;
  dump_packet_ = 0;
  load_packet_ = 0;
  sent_again_ = 0;
  rng_ = (options_.seed ^ 0x9E3779B9u) | 1;
}

void Synth::feed(const std::vector<uint8_t>& bytes, uint64_t first_arrival_us, uint64_t spacing_us) {
  uint64_t t = first_arrival_us;
  for (uint8_t b : bytes) {
    feed(b, t);
    t += spacing_us;
  }
}

void Synth::feed(uint8_t byte, uint64_t t) {
  ++counters_.bytes_in;
  tx_.idle_until(t);
  if (byte >= 0xF8) {  // real time: may come anywhere and interrupts nothing
    ++counters_.realtime_received;
    return;
  }
  if (in_sysex_) {
    if (byte == kEox) {
      in_sysex_ = false;
      sysex_.push_back(byte);
      sysex_message(t);
      return;
    }
    if (byte < 0x80) {
      if (sysex_.size() < kMaxSysex) sysex_.push_back(byte);
      return;
    }
    in_sysex_ = false;  // any other status ends the message unfinished
    sysex_cut(t);
  }
  if (byte == kSysex) {
    end_lone_status(t);
    in_sysex_ = true;
    sysex_.assign(1, byte);
    status_ = 0;
    fresh_status_ = false;
    last_was_stray_ = false;
    return;
  }
  if (byte >= 0x80) {
    status_byte(byte, t);
    return;
  }
  data_byte(byte, t);
}

// A status byte followed by another carries no message.
void Synth::end_lone_status(uint64_t t) {
  if (!fresh_status_) return;
  fresh_status_ = false;
  LogEntry e;
  e.name = "lone status";
  e.key = status_;
  log_in(e, t);
}

void Synth::status_byte(uint8_t status, uint64_t t) {
  end_lone_status(t);
  if (status >= 0xF0) {  // system common (and a lone F7h): nothing for us, no running status
    status_ = 0;
    fresh_status_ = false;
    stray(t, status);
    return;
  }
  status_ = status;
  got_ = 0;
  fresh_status_ = true;
}

void Synth::data_byte(uint8_t value, uint64_t t) {
  if (status_ == 0) {
    stray(t, value);
    return;
  }
  data_[got_++] = value;
  if (got_ < data_bytes_of(status_)) return;
  got_ = 0;
  fresh_status_ = false;
  channel_message(t);  // the status runs on for the next message
}

void Synth::channel_message(uint64_t t) {
  LogEntry e;
  e.channel = (status_ & 0x0F) + 1;
  e.key = data_[0];
  e.value = data_[1];
  const bool ours = (status_ & 0x0F) == options_.channel;
  if (!ours) e.note = "other channel";
  switch (status_ & 0xF0) {
    case 0x90:
    case 0x80:
      if ((status_ & 0xF0) == 0x90 && data_[1] > 0) {
        e.name = "note on";
        if (ours) sounding_.insert(data_[0]);
      } else {
        e.name = "note off";
        if (ours) sounding_.erase(data_[0]);
      }
      break;
    case 0xB0:
      if (data_[0] == 0x7B || data_[0] == 0x78) {  // All Notes Off, All Sound Off
        e.name = data_[0] == 0x7B ? "All Notes Off" : "All Sound Off";
        if (ours) sounding_.clear();
      } else {
        e.name = "control";
      }
      break;
    case 0xC0:
      e.name = "program change";
      e.value = -1;
      if (ours) {
        if (data_[0] < kPatches) mem_.load_patch_to_temp(data_[0]);
        else e.note = "no such patch";
      }
      break;
    default:
      e.name = "channel message";
      e.key = status_;
      break;
  }
  log_in(e, t);
}

// Bytes that belong to no message; a run of them is one entry.
void Synth::stray(uint64_t t, uint8_t value) {
  if (last_was_stray_ && log_.last()) {
    ++log_.last()->size;
    log_.last()->t_us = t;
    return;
  }
  LogEntry e;
  e.name = "stray";
  e.size = 1;
  e.key = value;
  log_in(e, t);
  last_was_stray_ = true;
}

void Synth::log_in(LogEntry e, uint64_t t) {
  e.dir = Dir::In;
  e.t_us = t;
  log_.add(e);
  last_was_stray_ = false;
}

}  // namespace sim
