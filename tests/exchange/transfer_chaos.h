// One transfer against the simulated synthesizer with faults, latencies, stalls, bursts and
// real-time bytes drawn from a source of choices, and the property every transfer keeps:
// it reports failure (its texts shown, its flag 0), or what it reports is true byte for
// byte; and it succeeds where the draws stay within the tolerances, fails where one goes
// past them. Shared by the seeded chaos test and the exchange fuzzer.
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
  // A data byte damaged, its sum kept or made again; after the gate, for the same reason.
  if (c.one_in(6)) {
    o.damaged_packet = packet();
    o.damaged_byte = static_cast<int>(c.below(256));
    o.damage_passes_sum = c.one_in(2);
  }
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
  if (o.damaged_packet >= 0)
    s << ", data byte " << o.damaged_byte << " damaged at " << o.damaged_packet
      << (o.damage_passes_sum ? ", its sum made again" : "");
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

// What a run's draws decide: a success where every fault stays within what the transfers
// tolerate, the failure where one goes past it, and either where it lies at the edge (a
// delay or a stall within a frame's or a pause's length of its limit) or where a late
// packet meets the dump's retries, whose outcome turns on when each copy comes.
enum class Outcome { Success, Failure, Either };

struct Expectation {
  Outcome outcome = Outcome::Success;
  std::string why;  // what decided a failure or a doubt
};

namespace tolerance {
// The waits and the silence the transfers are built to (written here, not read from the
// program, so that a change to them is noticed).
constexpr uint64_t kAnswerWaitUs = 500000;      // before any answer starts
constexpr uint64_t kHandshakeWaitUs = 2000000;  // before a handshake's first answer
constexpr uint64_t kQuietGapUs = 150000;        // inside a message
// Beyond the wait, the pauses before it and the line's framing: a failure for sure.
constexpr uint64_t kPastUs = 150000;
constexpr uint64_t kEdgeUs = 5000;
}  // namespace tolerance

namespace detail {

struct Judge {
  Expectation e;
  void fail(const std::string& why) {
    if (e.outcome != Outcome::Failure) e = {Outcome::Failure, why};
  }
  void doubt(const std::string& why) {
    if (e.outcome == Outcome::Success) e = {Outcome::Either, why};
  }
};

// An answer of that latency (and jitter, and USB framing) against the wait for it.
inline void judge_delay(Judge& j, const char* what, uint64_t least_us, uint64_t most_us, uint64_t wait_us,
                        bool retried) {
  using namespace tolerance;
  if (most_us + kEdgeUs < wait_us) return;
  if (least_us > wait_us + kPastUs && !retried) return j.fail(std::string(what) + " later than its wait");
  j.doubt(std::string(what) + " at the edge of its wait, or late with retries");
}

inline uint64_t latency_of(uint64_t kind_us, const sim::Options& o) {
  return kind_us == sim::kSameLatency ? o.latency_us : kind_us;
}

}  // namespace detail

// Where a damaged data byte that passed its sum lies in what the synthesizer sent (the
// patch or the bank area); -1 where none was kept: no such damage, or the packet came bad
// in another way as well and its copy asked for again, faults spent, was the one kept.
inline long damage_kept(const Run& run) {
  const sim::Options& o = run.options;
  const int p = o.damaged_packet;
  if (p < 0 || !o.damage_passes_sum || (run.op != Op::Get && run.op != Op::Dump)) return -1;
  const int n = run.op == Op::Get ? (p == 0 ? 256 : 192) : p == 135 ? 128 : 256;
  if (o.damaged_byte >= n) return -1;
  const bool cut = o.cut_short_packet == p && o.cut_after_data < n;
  if (run.op == Op::Dump && (o.bad_checksum_packet == p || cut || o.silent_packet == p)) return -1;
  return 256L * p + o.damaged_byte;
}

inline Expectation expected(const Run& run) {
  using namespace tolerance;
  const sim::Options& o = run.options;
  detail::Judge j;
  if (run.op == Op::Send) return j.e;  // nothing awaited: it cannot fail
  if (o.no_answer) {
    j.fail("no answer");
    return j.e;
  }
  const uint64_t usb_us = o.usb_bursts ? o.usb_frame_us + o.usb_jitter_us : 0;
  const uint64_t slack_us = o.latency_jitter_us + usb_us + 1000;
  // A DT1 or DAT message of 266 bytes stalls inside; a link that hands messages over whole
  // hides the stalls and delays the message by its wire time and theirs instead.
  const bool stalls = o.stall_every > 0 && o.stall_every < 266;
  // Real-time bytes go between a message's bytes (one before it, one after every N): handed
  // over whole, the message waits for them too.
  const uint64_t realtime_bytes = o.realtime_every > 0 ? 266 / static_cast<uint64_t>(o.realtime_every) + 1 : 0;
  const uint64_t whole_us =
      o.whole_messages
          ? (266 + realtime_bytes) * 320 + (stalls ? (265 / static_cast<uint64_t>(o.stall_every)) * o.stall_us : 0)
          : 0;
  if (stalls && !o.whole_messages) {
    const uint64_t silence = o.stall_us + 320;
    if (silence + usb_us + kEdgeUs < kQuietGapUs) {
    } else if (run.op == Op::Get || run.op == Op::Dump) {
      // Get patch reads a byte a millisecond and so lags the wire: a stall may pass unseen.
      if (run.op == Op::Dump && silence > kQuietGapUs + usb_us + kEdgeUs) j.fail("a stall longer than the quiet gap");
      else j.doubt("a stall at the edge of the quiet gap, or one get patch may not see");
    }
  }
  const int retries = run.op == Op::Get ? 0 : run.retries;
  const bool recovered = retries >= o.fault_times;
  auto data_bytes = [&](int p) { return run.op == Op::Get ? (p == 0 ? 256 : 192) : p == 135 ? 128 : 256; };
  const bool damaged = o.damaged_packet >= 0 && o.damaged_byte < data_bytes(o.damaged_packet);
  switch (run.op) {
    case Op::Get: {
      if (o.bad_checksum_packet >= 0) j.fail("a bad checksum");
      if (o.cut_short_packet >= 0 && o.cut_after_data < data_bytes(o.cut_short_packet)) j.fail("a reply cut short");
      if (damaged && !o.damage_passes_sum) j.fail("a damaged data byte");
      const uint64_t l = detail::latency_of(o.reply_latency_us, o) + whole_us;
      detail::judge_delay(j, "the reply", l, l + slack_us, kAnswerWaitUs, false);
      break;
    }
    case Op::Dump: {
      if (o.reject_packet >= 0) j.fail("an RJC");
      if (o.err_packet >= 0) j.fail("an ERR in place of a packet");
      bool any_retried = false;
      auto retried = [&](bool fault, const char* what) {
        if (!fault) return;
        if (!recovered) j.fail(std::string(what) + " past the retries");
        any_retried = true;
      };
      retried(o.bad_checksum_packet >= 0, "a bad checksum");
      retried(o.cut_short_packet >= 0 && o.cut_after_data < data_bytes(o.cut_short_packet), "a packet cut short");
      retried(o.silent_packet >= 0, "a packet not sent");
      retried(damaged && !o.damage_passes_sum, "a damaged data byte");
      const uint64_t l = detail::latency_of(o.packet_latency_us, o) + whole_us;
      detail::judge_delay(j, "the first packet", l + o.busy_us, l + o.busy_us + slack_us, kHandshakeWaitUs,
                          retries > 0);
      detail::judge_delay(j, "a packet", l, l + slack_us, any_retried ? kAnswerWaitUs - kEdgeUs : kAnswerWaitUs,
                          retries > 0);
      break;
    }
    case Op::Load: {
      if (o.reject_packet >= 0) j.fail("an RJC");
      if (o.silent_packet >= 0) j.fail("a packet not acknowledged");
      if (o.err_packet >= 0 && !recovered) j.fail("an ERR past the retries");
      const uint64_t l = detail::latency_of(o.ack_latency_us, o);
      detail::judge_delay(j, "the WSD's answer", l + o.busy_us, l + o.busy_us + slack_us, kHandshakeWaitUs, false);
      detail::judge_delay(j, "an ACK", l, l + slack_us, kAnswerWaitUs, false);
      break;
    }
    case Op::Send: break;
  }
  return j.e;
}

namespace detail {
constexpr uint8_t kRowsBefore = 0x33;  // a failed get's rows, from before it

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

  // The go at a prompt; a key for a failure text. Conditions run at every frame, so they
  // also note a failure text that stands only for a while (the checksum texts, 400 ms).
  bool failure_seen = false, checksum_seen = false;
  if (run.op == Op::Dump || run.op == Op::Load)
    r.term.key_when(
        rig::on_new_frame(r.term,
                          [&r] { return detail::at(r, 2, 7, "Press Esc t") || detail::at(r, 2, 9, "   OR Press"); }),
        'g');
  r.term.key_when(rig::on_new_frame(r.term,
                                    [&] {
                                      failure_seen |= detail::failure_shown(r);
                                      checksum_seen |= detail::at(r, 10, 3, "checksum1 ERROR !") ||
                                                       detail::at(r, 10, 4, "checksum2 ERROR !");
                                      return detail::waits_for_key(r);
                                    }),
                  'k');

  const machine::Halt h = r.run([&] {
    midi_open(kMpuBase, 2);
    midi_set_handler(enqueue_byte);
    midi_uart();
    handshake_retries = run.retries;
    load_gated = run.gated;
    patch_ready = bank_ready = bank_in_synth = 1;
    switch (run.op) {
      case Op::Get:
        // Nothing held before, but rows a failed get must leave as they were.
        patch_ready = 0;
        std::memset(patch_rows, detail::kRowsBefore, sizeof patch_rows);
        menu_get_patch();
        break;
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

  // Both ways: a success within the tolerances, the failure past them.
  if (run.op != Op::Send) {
    // A failed dump keeps the flags of the bank held before: its text tells the failure.
    const bool succeeded = run.op == Op::Get    ? patch_ready == 1
                           : run.op == Op::Dump ? !failure_seen && bank_ready && bank_in_synth
                                                : bank_in_synth == 1;
    const Expectation e = expected(run);
    if (e.outcome == Outcome::Success && !succeeded) return "failed with every fault within the tolerances";
    if (e.outcome == Outcome::Failure && succeeded) return "succeeded past " + e.why;
  }

  // What the synthesizer sent: its memory, but for a damaged byte that passed the sum.
  sim::TempArea sent_temp = synth.temp();
  sim::BankArea sent_bank = synth.bank();
  if (const long at = damage_kept(run); at >= 0) {
    uint8_t& b = run.op == Op::Get ? sent_temp[static_cast<size_t>(at)] : sent_bank[static_cast<size_t>(at)];
    b = static_cast<uint8_t>((b + 1) & 0x7F);
  }
  switch (run.op) {
    case Op::Get: {
      if (!patch_ready) {
        for (int k = 0; k < kPatchBytes; ++k)
          if (patch_rows[k / 64][k % 64] != detail::kRowsBefore) return "a failed get changed the patch held";
        return failure_seen || checksum_seen ? "" : "failed without a text";
      }
      if (check_patch_records(rx_patch) != -1) return "a patch held that is not two whole records";
      for (int k = 0; k < kPatchBytes; ++k)
        if (patch_rows[k / 64][k % 64] != sent_temp[static_cast<size_t>(k)])
          return "patch byte " + std::to_string(k) + " is not the one the synthesizer sent";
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
      // A late packet met by the retries: any of its copies may be the one kept.
      const bool any_copy = expected(run).outcome == Outcome::Either;
      for (int p = 0; p < kSlotCount; ++p) {
        auto holds = [&](const sim::BankArea& area) {
          return std::memcmp(bank_slot(p) + 3, area.data() + 256 * p, static_cast<size_t>(slot_data_bytes(p))) == 0;
        };
        if (!holds(sent_bank) && !(any_copy && holds(synth.bank())))
          return "slot " + std::to_string(p) + " is not what the synthesizer sent";
      }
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
          if (synth.bank()[i] != bank[i])
            return "the synthesizer's bank byte " + std::to_string(i) + " is not the one sent";
      }
      return "";
    }
  }
  return "";
}

}  // namespace chaos
