// The D-50's system-exclusive messages: templates, the Roland checksum and the steps by
// which every reader frames a message from the receive queue.
#pragma once

#include <cstdint>

namespace syxbox {

// A template is one 16-bit value a byte, ended by FFh, which is not sent.
constexpr uint16_t kTemplateEnd = 0xFF;

extern const uint16_t rq1_request[14];
extern const uint16_t dt1_header[6];
extern const uint16_t part1_address[4];
extern const uint16_t part2_address[4];
extern const uint16_t rqd_request[14];
extern const uint16_t ack_message[7];
extern const uint16_t wsd_request[14];
extern const uint16_t dat_header[5];  // no terminator: sent by count
extern const uint16_t eod_message[7];

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kListEnd = 0xFF;  // ends byte lists to send and cut-short records
constexpr uint8_t kCommandDt1 = 0x12;
constexpr uint8_t kCommandAck = 0x43;

void send_template(const uint16_t* values);
// (0 - sum) AND 7Fh over the bytes.
int sysex_checksum(const uint8_t* bytes, int count);
// Over positions 0 to last of record `part` of rx_patch; last below 0 gives 0.
int rx_checksum(int part, int last);
// Over positions 0 to last of slot `slot` of the bank image; last below 0 gives 0.
int slot_checksum(int slot, int last, const uint8_t* bank);

// Reading. The queue counts as found empty only once nothing has come for a wait: a link
// of today hands bytes over in bursts (USB-MIDI, about 1 ms apart) or a whole message at
// once (about 85 ms after a packet began), so an empty poll alone ends nothing.
constexpr unsigned kQuietGapMs = 10;     // within a message: a USB burst interval and jitter
constexpr unsigned kAnswerWaitMs = 200;  // before a message starts: a whole packet's delivery

// The next byte of the queue, waiting up to wait_ms for one; -1 when none came. Real-time
// bytes (F8h-FFh), which MIDI lets appear anywhere, are dropped.
int rx_next_byte(unsigned wait_ms);

using ReadHook = void (*)();
using SkipHook = void (*)(int taken);

// 1 when F0h was taken, 0 when the queue was found empty first. after_other runs after
// every other byte taken (may be null).
int seek_step(ReadHook after_other);
// The command value: the last of up to four bytes taken, or -1 when the queue was found
// empty. after_byte gets the number of bytes taken so far (may be null).
int skip_step(SkipHook after_byte);
inline bool test_step(int value, int expected) { return value == expected; }

struct Collected {
  int count = 0;          // bytes stored before the final value
  bool complete = false;  // F7h was taken
  bool overran = false;   // the message did not fit: the rest was taken and dropped
};
// Stores every byte taken other than F7h from dest[0], never at dest[room] or beyond, then
// the final value (F7h, or FFh when the queue ran dry) where it still falls inside.
// before_store and after_store run around each byte stored (either may be null).
Collected collect_step(uint8_t* dest, int room, ReadHook before_store, ReadHook after_store);

// Takes bytes until the queue is empty at that moment.
void drain_queue();

// Pauses and byte output of the exchanges, counted (a byte's wire time is 320 us) so that
// a transfer's progress can tell the time: the program has no clock of its own.
void exchange_pause_ms(unsigned ms);
void exchange_put(uint8_t byte);
uint32_t exchange_time_us();

}  // namespace syxbox
