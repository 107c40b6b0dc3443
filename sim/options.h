// How the simulated synthesizer behaves: its timing and the faults it can be told to show.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

constexpr uint64_t kByteWireUs = 320;  // 31250 baud, 10 bits a byte

constexpr uint64_t kSameLatency = ~uint64_t(0);

struct Options {
  // Time from the last byte of a message received to the first byte of the answer.
  uint64_t latency_us = 2000;
  // By kind of answer, where it differs: the DT1 replies to RQ1, the DAT packets of a dump,
  // the ACK, RJC or ERR to a WSD or DAT of a load.
  uint64_t reply_latency_us = kSameLatency;
  uint64_t packet_latency_us = kSameLatency;
  uint64_t ack_latency_us = kSameLatency;
  // Up to this much more before each answer, drawn from seed.
  uint64_t latency_jitter_us = 0;
  // Busy before the first answer of a handshake (to a WSD or RQD).
  uint64_t busy_us = 0;
  // Silence between the two DT1 messages that answer one RQ1.
  uint64_t part_gap_us = 0;
  uint8_t channel = 0;  // the channel the synthesizer listens on (0 = channel 1)
  // Its device byte, 00h-0Fh (unit 1-16): it takes system exclusive for that one alone and
  // answers with it. Set from a list or the command line, it sets the channel too, unless the
  // channel is given.
  uint8_t device = 0;

  // Faults, each on its own. Packets count from 0 within one transfer: the DT1 messages
  // that answer one RQ1, or the DAT packets of one dump.
  bool no_answer = false;        // takes everything in, sends nothing
  int bad_checksum_packet = -1;  // that packet carries its checksum plus one
  int cut_short_packet = -1;     // that packet stops after cut_after_data data bytes
  int cut_after_data = 100;
  // That packet's data byte damaged_byte arrives one higher (in 7 bits), its checksum kept
  // as it was (the sum fails) or made again (a bad patch that passes the sum).
  int damaged_packet = -1;
  int damaged_byte = 0;
  bool damage_passes_sum = false;
  bool stray_bytes = false;    // loose data bytes before every answer
  bool foreign_sysex = false;  // another maker's system exclusive before every answer
  // Handshake packets, counted from 0 in a load (the DAT received) or a dump (the DAT to
  // send): answered with RJC (the transfer ends), with ERR, or with nothing. In a dump the
  // RJC or ERR goes out in place of the packet.
  int reject_packet = -1;
  int err_packet = -1;
  int silent_packet = -1;
  // A handshake packet sent again after ERR shows its fault again this many times in all
  // (in a dump the packet with its bad sum, cut short or not sent; in a load the ERR), then
  // it is good: 1, a fault the first sending alone carries.
  int fault_times = 1;
  // Inside every system-exclusive message sent, the line goes quiet for stall_us after
  // every stall_every bytes (a busy peer, a USB-serial adapter's latency timer); 0: never.
  int stall_every = 0;
  uint64_t stall_us = 100000;
  // A real-time byte (F8h clock, FEh active sensing, in turn) after every n bytes sent and
  // before every message; 0: none.
  int realtime_every = 0;
  // Active sensing (FEh) whenever the line has been idle that long; 0: never.
  uint64_t active_sensing_us = 0;
  // A USB-MIDI interface: bytes handed over at frame boundaries, each after a latency that
  // varies by up to usb_jitter_us, drawn from seed.
  bool usb_bursts = false;
  uint64_t usb_frame_us = 1000;
  uint64_t usb_jitter_us = 3000;
  uint32_t seed = 1;
  // A message-based link: a system-exclusive message is handed over only once its last
  // byte has crossed the wire.
  bool whole_messages = false;
  // A DAT that cannot be stored (a bad checksum, an address outside the bank area, other
  // than 256 data bytes, or 128 for the last packet) is answered with RJC (Roland's
  // rejection, which ends the load); false: it is answered with nothing.
  bool reject_bad_dat = true;
};

// Options from a comma-separated list, e.g. "latency-ms=5,bad-sum=3,usb,seed=9": latency-ms,
// reply-latency-ms, packet-latency-ms, ack-latency-ms, latency-jitter-ms, busy-ms, gap-ms,
// no-answer, bad-sum=N, cut=N, cut-after=N, reject=N, err=N, silent=N, stall-every=N,
// stall-ms=N, fault-times=N, stray, foreign, realtime=N, sensing-ms=N, usb, frame-us=N, jitter-ms=N,
// seed=N, whole, no-rjc, channel=1-16, device=1-16. False (with the
// reason) on a word it does not know or a value out of range; options is then unchanged.
bool parse_options(const std::string& text, Options& options, std::string& error);

}  // namespace sim
