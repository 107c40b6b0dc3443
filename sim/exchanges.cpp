// The system-exclusive side: one-way requests and data, the handshake dump and load.
#include <algorithm>

#include "sim/synth.h"

namespace sim {
namespace {

constexpr size_t kPacketData = 256;  // at most, a DT1 or DAT message
const std::vector<uint8_t> kStrayBytes = {0x07, 0x55, 0x21};
// Another maker's message (id 43h), as a second instrument on the line might send.
const std::vector<uint8_t> kForeignSysex = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

}  // namespace

void Synth::sysex_cut(uint64_t t) {
  LogEntry e = decode_sysex(sysex_, false, options_.device);
  e.note = "ignored";
  log_in(e, t);
}

void Synth::sysex_message(uint64_t t) {
  // Logged first, so that the log reads in order; what became of it is noted after.
  const LogEntry e = decode_sysex(sysex_, true, options_.device);
  log_in(e, t);
  const size_t entry = log_.entries().size() - 1;
  auto note = [&](const char* text) { log_.at(entry).note = text; };
  if (e.name == "foreign sysex") {
    ++counters_.foreign_received;
    return;
  }
  const uint8_t command = sysex_.size() > 5 ? sysex_[4] : 0;
  const uint8_t* body = sysex_.data() + 5;
  uint32_t start = 0, end = 0;
  const bool known_area = Memory::area_of(e.address, start, end) && e.size > 0;
  switch (command) {
    case kRQ1:
      ++counters_.rq1;
      if (!e.checksum_ok) {
        note("ignored");
      } else if (!known_area) {
        note("no such address");
      } else {
        uint32_t stop = std::min<uint32_t>(end, e.address + uint32_t(e.size));
        std::vector<Answer> parts;
        for (uint32_t a = e.address; a < stop; a += kPacketData)
          parts.push_back(data_packet(kDT1, a, std::min<uint32_t>(kPacketData, stop - a), int(parts.size())));
        answer(std::move(parts), answer_at(kDT1, t));
      }
      break;
    case kDT1:
      ++counters_.dt1;
      if (!e.checksum_ok) {
        ++counters_.dt1_bad;
        note("ignored");
      } else if (!store(e.address, body + 3, size_t(e.size), true)) {
        note("outside the temporary area");
      }
      break;
    case kRQD:
      ++counters_.rqd;
      if (!e.checksum_ok) {
        note("ignored");
      } else if (!known_area) {
        note("no such address");
      } else {
        state_ = State::Dumping;
        dump_start_ = e.address;
        dump_end_ = std::min<uint32_t>(end, e.address + uint32_t(e.size));
        dump_packet_ = 0;
        sent_again_ = 0;
        send_dump_packet(answer_at(kDAT, t) + options_.busy_us);
      }
      break;
    case kACK:
      ++counters_.acks_received;
      if (state_ != State::Dumping) {
        note("unexpected");
        break;
      }
      sent_again_ = 0;
      if (dump_start_ + uint32_t(++dump_packet_) * kPacketData < dump_end_) {
        send_dump_packet(answer_at(kDAT, t));
      } else {
        state_ = State::Idle;
        answer({{short_message(kEOD, options_.device), -1}}, answer_at(kACK, t));
      }
      break;
    case kWSD:
      ++counters_.wsd;
      if (!e.checksum_ok) {
        note("ignored");
      } else {
        state_ = State::Loading;
        load_packet_ = 0;
        sent_again_ = 0;
        answer({{short_message(kACK, options_.device), -1}}, answer_at(kACK, t) + options_.busy_us);
      }
      break;
    case kDAT:
      if (state_ != State::Loading) note("unexpected");
      else load_packet(e, body, t);
      break;
    case kEOD:
      ++counters_.eod_received;
      if (state_ == State::Loading) state_ = State::Idle;
      else note("unexpected");
      break;
    case kERR:
      // The host asks for the packet again.
      if (state_ == State::Dumping) {
        ++sent_again_;
        note("send again");
        send_dump_packet(answer_at(kDAT, t));
      }
      break;
    case kRJC:
      ++counters_.rjc_received;
      // The host gives up the transfer under way: the synthesizer leaves it, and a load
      // keeps what it had stored.
      if (state_ == State::Dumping) note("dump ended");
      else if (state_ == State::Loading) note("load ended");
      state_ = State::Idle;
      break;
    default: note("ignored"); break;
  }
}

// One DAT of a load: acknowledged only once stored, which takes the packet's own place in
// the bank area (256 data bytes, 128 for the area's last) and a good checksum.
void Synth::load_packet(const LogEntry& e, const uint8_t* body, uint64_t t) {
  const int p = load_packet_++;
  const uint64_t at = answer_at(kACK, t);
  auto note = [&](const char* text) { log_.at(log_.entries().size() - 1).note = text; };
  if (p == options_.err_packet && !faults_spent()) {
    // The same packet is expected again.
    --load_packet_;
    ++sent_again_;
    ++counters_.dat_bad;
    note("asked again");
    answer({{short_message(kERR, options_.device), -1}}, at);
    return;
  }
  sent_again_ = 0;
  if (p == options_.reject_packet) {
    ++counters_.dat_bad;
    note("rejected");
    state_ = State::Idle;
    answer({{short_message(kRJC, options_.device), -1}}, at);
    return;
  }
  const uint32_t n = uint32_t(e.size);
  const bool fits = e.address >= kBankAddress && e.address + n <= kBankAddress + kBankBytes &&
                    (n == kPacketData || (n == kBankBytes % kPacketData && e.address + n == kBankAddress + kBankBytes));
  if (!e.checksum_ok || !fits || !store(e.address, body + 3, n, false)) {
    ++counters_.dat_bad;
    note(e.checksum_ok ? "cannot be stored" : "bad checksum");
    if (options_.reject_bad_dat) {
      state_ = State::Idle;
      answer({{short_message(kRJC, options_.device), -1}}, at);
    }
    return;
  }
  ++counters_.dat;
  if (p != options_.silent_packet) answer({{short_message(kACK, options_.device), -1}}, at);
}

uint64_t Synth::answer_at(uint8_t kind, uint64_t t) {
  uint64_t latency = kind == kDT1   ? options_.reply_latency_us
                     : kind == kDAT ? options_.packet_latency_us
                                    : options_.ack_latency_us;
  if (latency == kSameLatency) latency = options_.latency_us;
  if (options_.latency_jitter_us) {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    latency += rng_ % (options_.latency_jitter_us + 1);
  }
  return t + latency;
}

Synth::Answer Synth::data_packet(uint8_t command, uint32_t address, uint32_t size, int packet) {
  const uint8_t* data = mem_.at(address);
  return {data_message(command, address, data, size, options_.device), packet};
}

void Synth::send_dump_packet(uint64_t t) {
  const int p = dump_packet_;
  const bool faulty = !faults_spent();
  if (p == options_.silent_packet && faulty) return;
  if (p == options_.reject_packet || p == options_.err_packet) {
    state_ = State::Idle;
    answer({{short_message(p == options_.reject_packet ? kRJC : kERR, options_.device), -1}}, t);
    return;
  }
  uint32_t a = dump_start_ + uint32_t(dump_packet_) * kPacketData;
  Answer packet = data_packet(kDAT, a, std::min<uint32_t>(kPacketData, dump_end_ - a), dump_packet_);
  packet.faulty = faulty;
  answer({std::move(packet)}, t);
}

// Data into an area; a message that would run past the area's end stores nothing.
bool Synth::store(uint32_t address, const uint8_t* data, size_t n, bool temp_only) {
  uint32_t start = 0, end = 0;
  if (!Memory::area_of(address, start, end)) return false;
  if (temp_only && start != kTempAddress) return false;
  if (address + n > end) return false;
  std::copy_n(data, n, mem_.at(address));
  return true;
}

void Synth::answer(std::vector<Answer> messages, uint64_t t) {
  if (options_.no_answer) return;
  auto put = [&](const std::vector<uint8_t>& bytes, bool sysex) { return tx_.send(bytes, t, sysex); };
  if (options_.stray_bytes) {
    LogEntry e;
    e.name = "stray";
    e.size = int(kStrayBytes.size());
    e.key = kStrayBytes[0];
    e.dir = Dir::Out;
    e.t_us = put(kStrayBytes, false);
    log_.add(e);
  }
  if (options_.foreign_sysex) {
    LogEntry e = decode_sysex(kForeignSysex, true);
    e.dir = Dir::Out;
    e.t_us = put(kForeignSysex, true);
    log_.add(e);
  }
  bool first = true;
  for (auto& m : messages) {
    if (!first) t = tx_.free_at_us() + options_.part_gap_us;
    first = false;
    bool complete = true;
    const size_t damaged_at = 8 + size_t(std::max(0, options_.damaged_byte));  // after the header and address
    if (m.packet >= 0 && m.faulty && m.packet == options_.damaged_packet && damaged_at < m.bytes.size() - 2) {
      m.bytes[damaged_at] = uint8_t((m.bytes[damaged_at] + 1) & 0x7F);
      if (options_.damage_passes_sum) m.bytes[m.bytes.size() - 2] = roland_checksum(&m.bytes[5], m.bytes.size() - 7);
    }
    if (m.packet >= 0 && m.faulty && m.packet == options_.bad_checksum_packet) {
      uint8_t& sum = m.bytes[m.bytes.size() - 2];
      sum = uint8_t((sum + 1) & 0x7F);
    }
    if (m.packet >= 0 && m.faulty && m.packet == options_.cut_short_packet) {
      size_t keep = 8 + size_t(std::max(0, options_.cut_after_data));
      if (keep < m.bytes.size() - 2) {
        m.bytes.resize(keep);
        complete = false;
      }
    }
    LogEntry e = decode_sysex(m.bytes, complete, options_.device);
    e.dir = Dir::Out;
    e.t_us = put(m.bytes, true);
    log_.add(e);
    if (e.name == "DT1") ++counters_.dt1_sent;
    if (e.name == "DAT") ++counters_.packets_sent;
    if (e.name == "ACK") ++counters_.acks_sent;
    if (e.name == "EOD") ++counters_.eod_sent;
    if (e.name == "RJC") ++counters_.rjc_sent;
    if (e.name == "ERR") ++counters_.err_sent;
  }
}

}  // namespace sim
