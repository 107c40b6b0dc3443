// Shared pieces of the exchange tests: the driver as start-up leaves it, the messages a
// synthesizer sends, a scripted synthesizer on the rig's wire and a screen probe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "midi/mpu401.h"
#include "rig/messages.h"
#include "rig/rig.h"
#include "state/program_state.h"

namespace xtest {

using Bytes = std::vector<uint8_t>;
using msg::kAck;
using msg::kErr;
using msg::kRjc;

constexpr uint64_t kMs = 1000;

// 0-based screen cell of inner-window (col, row) of the transfer window (16, 4)-(63, 16).
// The bytes of packet `slot` in the program's bank image.
inline uint8_t* bank_slot(int slot) { return syxbox::bank_image + slot * syxbox::kSlotBytes; }

inline int sx(int col) { return 15 + col; }
inline int sy(int row) { return 3 + row; }

// Open at level 2, queue received bytes, UART mode.
inline void open_for_receiving() {
  syxbox::midi_open(syxbox::kMpuBase, 2);
  syxbox::midi_set_handler(syxbox::enqueue_byte);
  syxbox::midi_uart();
}

inline uint8_t roland_sum(const Bytes& body) {
  unsigned sum = 0;
  for (uint8_t b : body) sum += b;
  return static_cast<uint8_t>((0u - sum) & 0x7F);
}

// F0 41 00 14 command, body, its checksum (plus `sum_error`), F7.
inline Bytes message(uint8_t command, const Bytes& body, int sum_error = 0) {
  Bytes m{0xF0, 0x41, 0x00, 0x14, command};
  m.reserve(m.size() + body.size() + 2);
  for (uint8_t b : body) m.push_back(b);
  m.push_back(static_cast<uint8_t>((roland_sum(body) + sum_error) & 0x7F));
  m.push_back(0xF7);
  return m;
}

// The patch data a test synthesizer holds: 448 distinct-looking 7-bit bytes.
inline Bytes patch_data(int seed = 0) {
  Bytes d(448);
  for (int k = 0; k < 448; ++k) d[k] = static_cast<uint8_t>((k * 5 + seed * 11 + k / 128) & 0x7F);
  return d;
}

inline Bytes dt1_reply(int part, const Bytes& patch, int sum_error = 0) {
  Bytes body = part == 0 ? Bytes{0x00, 0x00, 0x00} : Bytes{0x00, 0x02, 0x00};
  if (part == 0) body.insert(body.end(), patch.begin(), patch.begin() + 256);
  else body.insert(body.end(), patch.begin() + 256, patch.end());
  return message(0x12, body, sum_error);
}

// The bank area as 136 packets: address bytes and data (256, the last 128).
inline Bytes packet_body(int p, int seed = 0) {
  const uint32_t address = 0x8000u + 256u * static_cast<uint32_t>(p);  // 02-00-00 on
  Bytes body{static_cast<uint8_t>(address >> 14), static_cast<uint8_t>((address >> 7) & 0x7F),
             static_cast<uint8_t>(address & 0x7F)};
  const int n = p == 135 ? 128 : 256;
  for (int i = 0; i < n; ++i) body.push_back(static_cast<uint8_t>((p * 7 + i * 3 + seed) & 0x7F));
  return body;
}

// The image as a good dump of packet_body(p, seed) leaves it: address and data, FFh in
// place of the checksum, F7h after it where it fits; the rest of slot 135 as it was.
inline void hold_dumped_bank(int seed = 0) {
  for (int p = 0; p < syxbox::kSlotCount; ++p) {
    const Bytes body = packet_body(p, seed);
    uint8_t* slot = xtest::bank_slot(p);
    std::copy(body.begin(), body.end(), slot);
    slot[body.size()] = 0xFF;
    if (body.size() < syxbox::kSlotBytes - 1) slot[body.size() + 1] = 0xF7;
  }
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes tmpl(const uint16_t* values) {
  Bytes out;
  for (; *values != 0xFF; ++values) out.push_back(static_cast<uint8_t>(*values));
  return out;
}

// How a link hands the synthesizer's bytes over: as they cross the wire, in USB-MIDI
// bursts at 1 ms frames with up to 3 ms of varying latency, a message at a time once its
// last byte has crossed, or stalling for 140 ms after every 100 bytes of a message (a busy
// peer, a USB-serial adapter's latency timer): the longest silence a message may hold.
enum class Delivery { Steady, UsbBursts, WholeMessage, Stalling };
constexpr uint64_t kStallUs = 140 * kMs;

inline void deliver(rig::WireLink& wire, uint64_t t_us, const Bytes& bytes, Delivery how, uint64_t spacing_us = 320) {
  if (how == Delivery::Steady) return wire.arrive(t_us, bytes, spacing_us);
  if (how == Delivery::WholeMessage) return wire.arrive(t_us + bytes.size() * spacing_us, bytes, 0);
  if (how == Delivery::Stalling) {
    for (size_t from = 0; from < bytes.size(); from += 100) {
      const Bytes part(bytes.begin() + from, bytes.begin() + std::min(bytes.size(), from + 100));
      wire.arrive(t_us + from * spacing_us + (from / 100) * kStallUs, part, spacing_us);
    }
    return;
  }
  uint64_t last = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint64_t crossed = t_us + (i + 1) * spacing_us;
    const uint64_t frame_end = (crossed / 1000 + 1) * 1000;
    const uint64_t jitter = ((crossed / 1000) * 2654435761u % 4) * 1000;  // 0-3 ms, by frame
    last = std::max(last, frame_end + jitter);
    wire.arrive(last, {bytes[i]}, 0);
  }
}

// A synthesizer played by the test on the rig's wire: it frames what the card sends and
// answers each complete message through `answer`, which returns the bytes to send (empty:
// nothing), the first `latency_us` after the message's last byte has crossed.
struct ScriptedSynth {
  explicit ScriptedSynth(rig::WireLink& wire) : wire_(wire) {
    wire_.responder = [this](uint8_t b, uint64_t t) { take(b, t); };
  }
  virtual ~ScriptedSynth() = default;  // held as a ScriptedSynth while a dumping or loading one
  ScriptedSynth(const ScriptedSynth&) = delete;
  ScriptedSynth& operator=(const ScriptedSynth&) = delete;
  std::function<Bytes(const Bytes& message, int index)> answer;
  uint64_t latency_us = 2 * kMs;
  Delivery delivery = Delivery::Steady;
  std::vector<Bytes> received;        // complete system-exclusive messages, in order
  std::vector<uint64_t> received_at;  // when each had crossed the wire
  uint64_t last_end_us = 0;
  rig::WireLink& wire() { return wire_; }

 private:
  void take(uint8_t b, uint64_t t) {
    if (b == 0xF0) {
      current_.assign(1, b);
      in_ = true;
      return;
    }
    if (!in_) return;
    current_.push_back(b);
    if (b != 0xF7) return;
    in_ = false;
    received.push_back(current_);
    received_at.push_back(t);
    last_end_us = t;
    if (!answer) return;
    Bytes out = answer(current_, static_cast<int>(received.size()) - 1);
    if (!out.empty()) deliver(wire_, t + latency_us, out, delivery);
  }
  rig::WireLink& wire_;
  Bytes current_;
  bool in_ = false;
};

// The handshake dump as a synthesizer runs it: packet 0 on the RQD, each next one on an
// ACK. `packet` may change what goes out for a packet.
struct DumpingSynth : ScriptedSynth {
  explicit DumpingSynth(rig::WireLink& wire) : ScriptedSynth(wire) {
    answer = [this](const Bytes& m, int) {
      if (m.size() < 5) return Bytes{};
      if (m[4] == 0x41) next = 0;
      else if (m[4] != 0x43 || next < 0) return Bytes{};
      if (next >= 136) return Bytes{};
      const int p = next++;
      return packet ? packet(p) : message(0x42, packet_body(p));
    };
  }
  std::function<Bytes(int p)> packet;
  int next = -1;
};

// The handshake load as a synthesizer runs it: an ACK for the WSD and for each DAT.
// `reply` may change the answer to DAT number p (empty: none).
struct LoadingSynth : ScriptedSynth {
  explicit LoadingSynth(rig::WireLink& wire) : ScriptedSynth(wire) {
    answer = [this](const Bytes& m, int) {
      if (m.size() < 5) return Bytes{};
      if (m[4] == 0x40) return wsd_reply ? *wsd_reply : kAck;
      if (m[4] == 0x45) ++eods;
      if (m[4] != 0x42) return Bytes{};
      dats.push_back(m);
      const int p = static_cast<int>(dats.size()) - 1;
      return reply ? reply(p) : kAck;
    };
  }
  std::function<Bytes(int p)> reply;
  std::optional<Bytes> wsd_reply;  // instead of the ACK to the WSD
  std::vector<Bytes> dats;
  int eods = 0;
};

// A wire of its own with a probe that runs at every turn of the machine, to watch the
// screen while an operation runs: rig::Rig r(rig::Options{.link = &probed}).
class ProbedWire : public machine::MidiLink {
 public:
  bool open(std::string& error) override { return wire.open(error); }
  void send(uint8_t byte, uint64_t start_us) override { wire.send(byte, start_us); }
  void receive(uint64_t now_us, std::vector<uint8_t>& out) override {
    if (probe) probe(now_us);
    wire.receive(now_us, out);
  }
  uint64_t next_event_us() const override { return wire.next_event_us(); }
  rig::WireLink wire;
  std::function<void(uint64_t)> probe;
};

// Puts a key into the BIOS buffer once the machine's time reaches at_us. (A scripted key
// that falls due during a pause can stall the rig's virtual clock.)
inline void key_at(rig::Rig& r, ProbedWire& link, uint8_t ascii, uint64_t at_us) {
  link.probe = [&r, ascii, at_us, done = false](uint64_t now) mutable {
    if (done || now < at_us) return;
    r.pc->keyboard().keys.push_back(ascii);
    done = true;
  };
}

// The screen above its foot row, and the foot row alone, of a screen_text(): a transfer that
// ended well says so on the foot row.
inline std::string above_foot(const std::string& screen) { return screen.substr(0, 24 * 81); }
inline std::string foot_row(const std::string& screen) { return screen.substr(24 * 81, 80); }
// The foot row saying `text` over a blank row.
inline std::string foot_saying(const std::string& text) {
  std::string row = " " + text;
  row.resize(80, ' ');
  return row;
}

// Sent messages split at F7 (and any bytes outside a message on their own).
inline std::vector<Bytes> split_messages(const Bytes& sent) {
  std::vector<Bytes> out;
  Bytes cur;
  for (uint8_t b : sent) {
    cur.push_back(b);
    if (b == 0xF7) {
      out.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace xtest
