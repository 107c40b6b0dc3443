// One transfer against the simulated synthesizer with faults, latencies, stalls, bursts and
// real-time bytes drawn from a source of choices, and the property every transfer keeps:
// it reports failure (its texts shown, its flag 0), or what it reports is true byte for
// byte. Shared by the seeded chaos test and the exchange fuzzer.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bank/bank_image.h"
#include "bank/record_check.h"
#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/exchange_fixture.h"
#include "exchange/get_patch.h"
#include "exchange/send_patch.h"
#include "exchange/sysex.h"
#include "host/sim_link.h"
#include "midi/mpu401.h"
#include "rig/rig.h"
#include "state/menu_actions.h"
#include "state/program_state.h"

namespace chaos {

// Choices in [0, n): from a seed, or from a fuzzer's bytes (0 once they run out).
class Choices {
 public:
  explicit Choices(uint32_t seed) : state_(seed * 2654435761u + 0x6D2B79F5u) {}
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t below(uint32_t n) {
    if (n <= 1) return 0;
    if (data_) return at_ < size_ ? data_[at_++] % n : 0;
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % n;
  }
  bool one_in(uint32_t n) { return below(n) == 0; }

 private:
  uint32_t state_ = 1;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, at_ = 0;
};

enum class Op { Get, Send, Dump, Load };

struct Run {
  Op op = Op::Get;
  sim::Options options;
  uint32_t content = 0;  // seeds the patch or bank the synthesizer or the image holds
  int retries = 0;       // a bad dump or load packet asked for, or sent, again
  bool gated = false;    // the load paced by the answers
};

inline Run make_run(Choices& c) {
  Run r;
  const uint32_t op = c.below(20);  // get 7, send 2, dump 7, load 4 in 20
  r.op = op < 7 ? Op::Get : op < 9 ? Op::Send : op < 16 ? Op::Dump : Op::Load;
  sim::Options& o = r.options;
  static const uint64_t kLatencyMs[] = {0, 2, 2, 15, 20, 40, 150, 300, 700};
  o.latency_us = kLatencyMs[c.below(9)] * 1000;
  if (c.one_in(4)) o.ack_latency_us = kLatencyMs[c.below(8)] * 1000;
  if (c.one_in(4)) o.packet_latency_us = kLatencyMs[c.below(8)] * 1000;
  if (c.one_in(4)) o.reply_latency_us = kLatencyMs[c.below(8)] * 1000;
  if (c.one_in(3)) o.latency_jitter_us = c.below(60) * 1000;
  if (c.one_in(4)) o.busy_us = c.below(2600) * 1000;
  if (c.one_in(3)) o.part_gap_us = c.below(60) * 1000;
  switch (c.below(4)) {
    case 1:
      o.usb_bursts = true;
      o.usb_frame_us = (c.one_in(2) ? 1 : 1 + c.below(16)) * 1000;
      o.usb_jitter_us = c.below(4) * 1000;
      break;
    case 2: o.whole_messages = true; break;
    default: break;
  }
  o.seed = 1 + c.below(1u << 30);
  if (c.one_in(3)) {
    o.stall_every = 20 + static_cast<int>(c.below(250));
    o.stall_us = c.below(c.one_in(5) ? 400 : 140) * 1000;
  }
  if (c.one_in(3)) o.realtime_every = 1 + static_cast<int>(c.below(20));
  if (c.one_in(5)) o.active_sensing_us = (1 + c.below(300)) * 1000;
  o.stray_bytes = c.one_in(6);
  o.foreign_sysex = c.one_in(6);
  // At most a fault or two, at a packet where it hurts most often: the first, the last.
  const int last = r.op == Op::Get ? 1 : 135;
  auto packet = [&] {
    const uint32_t k = c.below(4);
    return k == 0 ? 0 : k == 1 ? last : static_cast<int>(c.below(static_cast<uint32_t>(last) + 1));
  };
  for (int faults = static_cast<int>(c.below(3)); faults > 0; --faults) {
    switch (c.below(7)) {
      case 0: o.bad_checksum_packet = packet(); break;
      case 1:
        o.cut_short_packet = packet();
        o.cut_after_data = static_cast<int>(c.below(257));
        break;
      case 2: o.reject_packet = packet(); break;
      case 3: o.err_packet = packet(); break;
      case 4: o.silent_packet = packet(); break;
      case 5: o.no_answer = c.one_in(4); break;
      default: o.reject_bad_dat = false; break;
    }
  }
  r.content = c.below(1u << 30);
  // Drawn last, so that the choices before keep the runs they made.
  if (!c.one_in(2)) {
    r.retries = static_cast<int>(c.below(4));
    if (c.one_in(2)) o.fault_times = 1 + static_cast<int>(c.below(4));
  }
  r.gated = c.one_in(2);
  return r;
}

inline std::string describe(const Run& r) {
  static const char* const kOps[] = {"get", "send", "dump", "load"};
  const sim::Options& o = r.options;
  std::ostringstream s;
  s << kOps[static_cast<int>(r.op)] << ": latency " << o.latency_us << " us";
  if (o.reply_latency_us != sim::kSameLatency) s << ", reply " << o.reply_latency_us;
  if (o.packet_latency_us != sim::kSameLatency) s << ", packet " << o.packet_latency_us;
  if (o.ack_latency_us != sim::kSameLatency) s << ", ack " << o.ack_latency_us;
  if (o.latency_jitter_us) s << ", jitter " << o.latency_jitter_us;
  if (o.busy_us) s << ", busy " << o.busy_us;
  if (o.part_gap_us) s << ", gap " << o.part_gap_us;
  if (o.usb_bursts) s << ", usb frame " << o.usb_frame_us << " jitter " << o.usb_jitter_us;
  if (o.whole_messages) s << ", whole messages";
  if (o.stall_every) s << ", stall " << o.stall_us << " us every " << o.stall_every;
  if (o.realtime_every) s << ", real time every " << o.realtime_every;
  if (o.active_sensing_us) s << ", sensing " << o.active_sensing_us;
  if (o.stray_bytes) s << ", stray";
  if (o.foreign_sysex) s << ", foreign";
  if (o.bad_checksum_packet >= 0) s << ", bad sum at " << o.bad_checksum_packet;
  if (o.cut_short_packet >= 0) s << ", cut at " << o.cut_short_packet << " after " << o.cut_after_data;
  if (o.reject_packet >= 0) s << ", RJC at " << o.reject_packet;
  if (o.err_packet >= 0) s << ", ERR at " << o.err_packet;
  if (o.silent_packet >= 0) s << ", silent at " << o.silent_packet;
  if (o.no_answer) s << ", no answer";
  if (!o.reject_bad_dat) s << ", no RJC";
  if (o.fault_times > 1) s << ", fault " << o.fault_times << " times";
  if (r.retries) s << ", " << r.retries << " retries";
  if (r.gated) s << ", gated";
  return s.str();
}

namespace detail {

inline uint8_t data_byte(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<uint8_t>((state >> 16) & 0x7F);
}

// The failure texts, at the cells each operation writes them (the transfer window's inner
// window starts at screen cell 17, 4, 1-based).
inline bool at(const rig::Rig& r, int col, int row, const char* text) {
  for (int i = 0; text[i]; ++i)
    if (r.ch(xtest::sx(col + i), xtest::sy(row)) != text[i]) return false;
  return true;
}
inline bool failure_shown(const rig::Rig& r) {
  return at(r, 3, 6, "Check MIDI-Synth Operation") || at(r, 1, 1, "Did not receive second MIDI signature.") ||
         at(r, 1, 3, " Did not receive MIDI ACK") || at(r, 1, 4, " Did not receive MIDI ACK") ||
         at(r, 1, 5, " Did not receive MIDI ACK");
}
inline bool waits_for_key(const rig::Rig& r) {
  return at(r, 3, 9, "    Press any key  ") || at(r, 1, 4, " Press any key") || at(r, 1, 5, " Press any key") ||
         at(r, 1, 6, " Press any key") || at(r, 1, 7, " Press any key");
}

}  // namespace detail

// "" when the run kept the property; otherwise what broke.
inline std::string check(const Run& run) {
  using namespace syxbox;
  using xtest::bank_slot;
  host::SimLink link(run.options);
  sim::Synth& synth = link.synth();
  rig::Options ro;
  ro.link = &link;
  ro.virtual_time_limit_us = 10ull * 60 * 1000000;
  rig::Rig r(ro);
  uint32_t state = run.content;
  sim::TempArea patch{};
  for (auto& b : patch) b = detail::data_byte(state);
  sim::BankArea bank{};
  for (auto& b : bank) b = detail::data_byte(state);
  if (run.op == Op::Get) synth.set_temp(patch);
  if (run.op == Op::Dump) synth.set_bank(bank);
  // The bank held before a dump, of bytes of its own, and where it came from (by the content,
  // so that the choices keep the runs they made): a dump's, a file's, or nothing held.
  static uint8_t held[kBankImageBytes];
  for (auto& b : held) b = detail::data_byte(state);
  const uint8_t held_ready = run.content % 3 != 2, held_in_synth = run.content % 3 == 0;

  // The go at a prompt; a key for a failure text. Conditions run at every machine turn, so
  // they also note a failure text that stands only for a while (the checksum texts).
  bool failure_seen = false, checksum_seen = false;
  if (run.op == Op::Dump || run.op == Op::Load)
    r.term.key_when([&r] { return detail::at(r, 2, 7, "Press Esc t") || detail::at(r, 2, 9, "   OR Press"); }, 'g');
  r.term.key_when(
      [&] {
        failure_seen |= detail::failure_shown(r);
        checksum_seen |= detail::at(r, 10, 3, "checksum1 ERROR !") || detail::at(r, 10, 4, "checksum2 ERROR !");
        return detail::waits_for_key(r);
      },
      'k');

  const machine::Halt h = r.run([&] {
    midi_open(kMpuBase, 2);
    midi_set_handler(enqueue_byte);
    midi_uart();
    handshake_retries = run.retries;
    load_gated = run.gated;
    patch_ready = bank_ready = bank_in_synth = 1;
    switch (run.op) {
      case Op::Get: menu_get_patch(); break;
      case Op::Send:
        for (int k = 0; k < kPatchBytes; ++k) patch_rows[k / 64][k % 64] = patch[static_cast<size_t>(k)];
        menu_send_patch();
        break;
      case Op::Dump:
        std::memcpy(bank_image, held, sizeof held);
        std::strcpy(bank_file_name, "HELD.d50");
        bank_ready = held_ready;
        bank_in_synth = held_in_synth;
        menu_bulk_dump();
        break;
      case Op::Load:
        for (int p = 0; p < kSlotCount; ++p) {
          uint8_t* slot = bank_slot(p);
          slot_address(p, slot);
          const int n = slot_data_bytes(p);
          std::memcpy(slot + 3, bank.data() + 256 * p, static_cast<size_t>(n));
          slot[3 + n] = 0xFF;
          if (4 + n < kSlotBytes) slot[4 + n] = 0xF7;
        }
        menu_bulk_load();
        break;
    }
  });
  if (h.reason != machine::Halt::Reason::Returned)
    return "the operation did not come back (halt " + std::to_string(static_cast<int>(h.reason)) + ")";

  switch (run.op) {
    case Op::Get: {
      if (!patch_ready) return failure_seen || checksum_seen ? "" : "failed without a text";
      if (check_patch_records(rx_patch) != -1) return "a patch held that is not two whole records";
      for (int k = 0; k < kPatchBytes; ++k)
        if (patch_rows[k / 64][k % 64] != synth.temp()[static_cast<size_t>(k)])
          return "patch byte " + std::to_string(k) + " is not the synthesizer's";
      return "";
    }
    case Op::Send:
      for (int k = 0; k < kPatchBytes; ++k)
        if (synth.temp()[static_cast<size_t>(k)] != patch[static_cast<size_t>(k)])
          return "the synthesizer's patch byte " + std::to_string(k) + " is not the one sent";
      return "";
    case Op::Dump: {
      // A dump that fails leaves the bank held before as it was, its name and flags too.
      if (failure_seen) {
        if (std::memcmp(bank_image, held, sizeof held) != 0) return "a failed dump changed the bank held";
        if (bank_ready != held_ready || bank_in_synth != held_in_synth) return "a failed dump changed the bank's flags";
        if (std::strcmp(bank_file_name, "HELD.d50") != 0) return "a failed dump changed the bank's name";
        return "";
      }
      if (!bank_ready || !bank_in_synth) return "failed without a text";
      if (check_bank_image(bank_image) != -1) return "a bank held that is not 136 whole slots";
      for (int p = 0; p < kSlotCount; ++p)
        if (std::memcmp(bank_slot(p) + 3, synth.bank().data() + 256 * p, static_cast<size_t>(slot_data_bytes(p))) != 0)
          return "slot " + std::to_string(p) + " is not the synthesizer's";
      return "";
    }
    case Op::Load: {
      if (!bank_in_synth) {
        if (synth.counters().eod_received) return "EOD sent by a failed load";
        return failure_seen ? "" : "failed without a text";
      }
      if (synth.counters().eod_received != 1) return "a load reported done without its EOD";
      if (synth.bank() != bank) {
        for (size_t i = 0; i < bank.size(); ++i)
          if (synth.bank()[i] != bank[i]) return "the synthesizer's bank byte " + std::to_string(i) + " is not the one sent";
      }
      return "";
    }
  }
  return "";
}

}  // namespace chaos
