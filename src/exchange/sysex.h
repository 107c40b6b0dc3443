// The D-50's system-exclusive messages: templates, the Roland checksum and the steps by
// which every reader frames a message from the receive queue.
#pragma once

#include <cstdint>

#include "d50/instrument.h"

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
// The rejection: ends a handshake transfer on the synthesizer's side.
extern const uint16_t rjc_message[7];
// The receiver's "send that packet again".
extern const uint16_t err_message[7];

// How many times one bad packet of a handshake transfer is asked for again with ERR (a dump)
// or sent again after the synthesizer's ERR (a load) before the transfer fails. 0, as the
// screens have it: the first bad packet ends the transfer.
extern int handshake_retries;

constexpr uint8_t kSysexStart = d50::kSysexStart;
constexpr uint8_t kSysexEnd = d50::kSysexEnd;
constexpr uint8_t kCommandDt1 = d50::kDT1;
constexpr uint8_t kCommandDat = d50::kDAT;
constexpr uint8_t kCommandAck = d50::kACK;
constexpr uint8_t kCommandErr = d50::kERR;
constexpr uint8_t kCommandRjc = d50::kRJC;

// Sends the values before FFh; a Roland message goes with the unit's device byte in place
// of the template's 00h.
void send_template(const uint16_t* values);
// The first count values, as send_template sends them.
void send_values(const uint16_t* values, int count);
// Value i of a template as it goes on the wire.
uint8_t template_byte(const uint16_t* values, int i);
// (0 - sum) AND 7Fh over the bytes.
int sysex_checksum(const uint8_t* bytes, int count);
// Over positions 0 to last of a record as a get stores it; last below 0 gives 0.
int rx_checksum(const uint8_t* record, int last);
// Over positions 0 to last of slot `slot` of the bank image; last below 0 gives 0.
int slot_checksum(int slot, int last, const uint8_t* bank);

// Reading. The queue counts as found empty only once nothing has come for a wait: a link
// of today hands bytes over in bursts (USB-MIDI frames of 1 to 16 ms), a whole message at
// once (about 85 ms after a packet began), or stalls inside a message when either side is
// busy, so an empty poll alone ends nothing. The waits are counted in 1 ms pauses.
constexpr unsigned kQuietGapMs = 150;        // within a message: a stalled line, above 100 ms
constexpr unsigned kAnswerWaitMs = 500;      // before an answer starts: a late synthesizer and a
                                             // packet's whole delivery
constexpr unsigned kHandshakeWaitMs = 2000;  // before the first answer of a handshake, which a
                                             // busy synthesizer gives later
// A key waits this long into a silence before it ends a watched wait: a message flowing at
// the MIDI rate or in USB frames is never broken off by it.
constexpr unsigned kKeyPatienceMs = 20;

constexpr int kNoByte = -1;
constexpr int kKeyPressed = -2;
constexpr int kAnswerCut = -3;  // a message of ours began and broke off inside its header

// The next byte of the queue, waiting up to wait_ms for one; kNoByte when none came, or
// kKeyPressed when keys are watched and one is waiting. Real-time bytes (F8h-FFh), which
// MIDI lets appear anywhere, are dropped.
int rx_next_byte(unsigned wait_ms);
// While on, a waiting key ends the reader's waits (the bulk transfers: the user's key ends
// them at once, even with a synthesizer that has stalled).
void reader_watch_keys(bool on);
bool reader_watches_keys();
// Whether the last wait was ended by a key.
bool reader_saw_key();

using ReadHook = void (*)();
using SkipHook = void (*)(int taken);

// 1 when F0h was taken, 0 when none came within wait_ms (counted over the whole search,
// so stray bytes cannot keep it going). after_other runs after every other byte taken.
int seek_step(ReadHook after_other, unsigned wait_ms = kAnswerWaitMs);
inline bool test_step(int value, int expected) { return value == expected; }

// Seek and skip for an answer from this synthesizer: the command byte of its first message
// (F0 41, its device byte, 14) within wait_ms; kAnswerCut when one began and broke off before its command
// byte, -1 when none came (or a watched key ended the wait). Another maker's messages, and a
// message to another device or model, are taken whole and passed over within the same
// wait. after_other and after_byte are as for the seek and skip steps.
int seek_answer(unsigned wait_ms, ReadHook after_other, SkipHook after_byte);

struct Collected {
  int count = 0;          // bytes stored before the final value
  bool complete = false;  // F7h was taken
  bool overran = false;   // longer than the message may be: reading stopped there
  bool started() const { return count > 0 || complete; }
};
// Stores every byte taken other than F7h from dest[0], never at dest[room] or beyond, then
// the final value (F7h, or FFh when the message was cut short) where it still falls inside.
// A status byte other than a real-time one, or a silence of the quiet gap, cuts the message
// short. With limit at 0 or above, a message holds at most that many bytes before its F7h:
// reading stops at any other byte after them, and the message overran.
// before_store and after_store run around each byte stored (either may be null).
Collected collect_step(uint8_t* dest, int room, ReadHook before_store, ReadHook after_store, int limit = -1);

// Takes bytes until the queue is empty at that moment.
void drain_queue();
// Takes bytes until none has come for quiet_ms (or a watched key ends the wait): the rest of
// a bad message has then passed, and what comes next is an answer to what is sent now. A
// line that never goes quiet is given up on after the answer wait's worth of bytes.
void settle_queue(unsigned quiet_ms);

constexpr uint32_t kByteWireUs = 320;  // 31250 baud, 10 bits a byte

// Pauses and byte output of the exchanges, counted (a byte's wire time is 320 us) so that
// a transfer's progress can tell the time: the program has no clock of its own.
void exchange_pause_ms(unsigned ms);
void exchange_put(uint8_t byte);
uint32_t exchange_time_us();

}  // namespace syxbox
