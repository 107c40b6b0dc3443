#include "exchange/sysex.h"

#include "midi/mpu401.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"

namespace syxbox {

// The templates as the design stores them, byte for byte, in the instrument's terms; the
// checksums are stored, and the asserts tie them and the areas to the instrument.
namespace {
constexpr uint8_t kF0 = d50::kSysexStart, kMaker = d50::kRoland, kDev = d50::kDevice, kModel = d50::kModel;
constexpr uint8_t kEnd = d50::kSysexEnd;
constexpr uint8_t kTempSize[3] = {0x00, 0x03, 0x40};
constexpr uint8_t kBankBody[6] = {0x02, 0x00, 0x00, 0x02, 0x0F, 0x00};
static_assert(d50::address(kTempSize[0], kTempSize[1], kTempSize[2]) == d50::kPatchBytes);
static_assert(d50::address(kBankBody[0], kBankBody[1], kBankBody[2]) == d50::kBankArea);
static_assert(d50::address(kBankBody[3], kBankBody[4], kBankBody[5]) == d50::kBankAreaBytes);
static_assert(d50::checksum(kTempSize, 3) == 0x3D && d50::checksum(kBankBody, 6) == 0x6D);
}  // namespace

const uint16_t rq1_request[14] = {kF0,  kMaker, kDev, kModel, d50::kRQ1, 0x00, 0x00,
                                  0x00, 0x00,   0x03, 0x40,   0x3D,      kEnd, kTemplateEnd};
const uint16_t dt1_header[6] = {kF0, kMaker, kDev, kModel, d50::kDT1, kTemplateEnd};
const uint16_t part1_address[4] = {0x00, 0x00, 0x00, kTemplateEnd};
const uint16_t part2_address[4] = {0x00, 0x02, 0x00, kTemplateEnd};
static_assert(d50::address(0x00, 0x02, 0x00) == d50::kPart2Address);
const uint16_t rqd_request[14] = {kF0,  kMaker, kDev, kModel, d50::kRQD, 0x02, 0x00,
                                  0x00, 0x02,   0x0F, 0x00,   0x6D,      kEnd, kTemplateEnd};
const uint16_t ack_message[7] = {kF0, kMaker, kDev, kModel, d50::kACK, kEnd, kTemplateEnd};
const uint16_t wsd_request[14] = {kF0,  kMaker, kDev, kModel, d50::kWSD, 0x02, 0x00,
                                  0x00, 0x02,   0x0F, 0x00,   0x6D,      kEnd, kTemplateEnd};
const uint16_t dat_header[5] = {kF0, kMaker, kDev, kModel, d50::kDAT};
const uint16_t eod_message[7] = {kF0, kMaker, kDev, kModel, d50::kEOD, kEnd, kTemplateEnd};
const uint16_t rjc_message[7] = {kF0, kMaker, kDev, kModel, d50::kRJC, kEnd, kTemplateEnd};
const uint16_t err_message[7] = {kF0, kMaker, kDev, kModel, d50::kERR, kEnd, kTemplateEnd};
int handshake_retries = 0;

namespace {
uint32_t time_us = 0;
bool watch_keys = false;
bool saw_key = false;
const StateReset reset_hook([] {
  time_us = 0;
  watch_keys = saw_key = false;
  handshake_retries = 0;
});

// One byte from the queue, real-time bytes dropped; -1 when it is empty now.
int take_byte() {
  for (;;) {
    int b = midi_get();
    if (b < 0xF8) return b;
  }
}

// A key ends a watched wait once the silence has lasted a while.
bool key_ends_wait(unsigned waited_ms) {
  if (!watch_keys || waited_ms < kKeyPatienceMs || !key_waiting()) return false;
  saw_key = true;
  return true;
}
}  // namespace

void exchange_pause_ms(unsigned ms) {
  pause_ms(ms);
  time_us += ms * 1000u;
}

void exchange_put(uint8_t byte) {
  midi_put(byte);
  time_us += kByteWireUs;
}

uint32_t exchange_time_us() { return time_us; }

namespace {
constexpr int kDevicePosition = 2;  // F0 41 device 14 command
}  // namespace

uint8_t template_byte(const uint16_t* values, int i) {
  if (i == kDevicePosition && values[0] == kSysexStart && values[1] == d50::kRoland) return device_byte;
  return static_cast<uint8_t>(values[i]);
}

void send_values(const uint16_t* values, int count) {
  for (int i = 0; i < count; ++i) exchange_put(template_byte(values, i));
}

void send_template(const uint16_t* values) {
  for (int i = 0; values[i] != kTemplateEnd; ++i) exchange_put(template_byte(values, i));
}

int sysex_checksum(const uint8_t* bytes, int count) {
  uint16_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return (0 - sum) & 0x7F;
}

int rx_checksum(const uint8_t* record, int last) {
  if (last < 0) return 0;
  if (last >= kRxRecordBytes) last = kRxRecordBytes - 1;
  return sysex_checksum(record, last + 1);
}

int slot_checksum(int slot, int last, const uint8_t* bank) {
  if (slot < 0 || slot >= kSlotCount || last < 0) return 0;
  if (last >= kSlotBytes) last = kSlotBytes - 1;
  return sysex_checksum(bank + slot * kSlotBytes, last + 1);
}

void reader_watch_keys(bool on) {
  watch_keys = on;
  saw_key = false;
}

bool reader_watches_keys() { return watch_keys; }

bool reader_saw_key() { return saw_key; }

int rx_next_byte(unsigned wait_ms) {
  for (unsigned waited = 0;; ++waited) {
    int b = take_byte();
    if (b >= 0) return b;
    if (key_ends_wait(waited)) return kKeyPressed;
    if (waited >= wait_ms) return kNoByte;
    exchange_pause_ms(1);
  }
}

int seek_step(ReadHook after_other, unsigned wait_ms) {
  unsigned waited = 0;
  for (;;) {
    int b = take_byte();
    if (b == kSysexStart) return 1;
    if (b >= 0) {
      if (after_other) after_other();
      continue;
    }
    if (key_ends_wait(waited) || waited >= wait_ms) return 0;
    exchange_pause_ms(1);
    ++waited;
  }
}

int seek_answer(unsigned wait_ms, ReadHook after_other, SkipHook after_byte) {
  const int ours_header[3] = {d50::kRoland, device_byte, d50::kModel};
  const uint32_t start_us = time_us;
  auto left_ms = [&]() -> unsigned {
    const uint32_t spent_ms = (time_us - start_us) / 1000;
    return spent_ms >= wait_ms ? 0 : wait_ms - spent_ms;
  };
  bool at_start = false;  // the F0h of the next message is already taken
  for (;;) {
    if (!at_start && !seek_step(after_other, left_ms())) return -1;
    at_start = false;
    int value = -1;
    bool ours = true;
    for (int taken = 1; taken <= 4 && ours; ++taken) {
      value = rx_next_byte(kQuietGapMs);
      if (value < 0) return value == kKeyPressed ? -1 : kAnswerCut;
      if (after_byte) after_byte(taken);
      if (value >= 0x80) break;
      if (taken <= 3) ours = value == ours_header[taken - 1];
    }
    if (ours && value < 0x80) return value;
    if (value >= 0x80) {  // a status byte broke the header
      at_start = value == kSysexStart;
      continue;
    }
    // Someone else's message: passed over up to its end, the next status byte or a silence.
    for (;;) {
      if (left_ms() == 0) return -1;
      const int b = rx_next_byte(kQuietGapMs);
      if (b == kKeyPressed) return -1;
      if (b == kNoByte || b >= 0x80) {
        at_start = b == kSysexStart;
        break;
      }
    }
  }
}

Collected collect_step(uint8_t* dest, int room, ReadHook before_store, ReadHook after_store, int limit) {
  Collected c;
  for (;;) {
    const int b = rx_next_byte(kQuietGapMs);
    if (b < 0) break;
    if (b == kSysexEnd) {
      c.complete = true;
      break;
    }
    if (b >= 0x80) break;  // a status byte: this message is over, unfinished
    if (limit >= 0 && c.count >= limit) {
      c.overran = true;
      break;
    }
    if (c.count >= room) {
      c.overran = true;
      continue;
    }
    if (before_store) before_store();
    dest[c.count++] = static_cast<uint8_t>(b);
    if (after_store) after_store();
  }
  if (c.count < room) dest[c.count] = c.complete ? kSysexEnd : kListEnd;
  return c;
}

void drain_queue() {
  while (midi_get() >= 0) {
  }
}

void settle_queue(unsigned quiet_ms) {
  // A line that never goes quiet (a device of endless bytes) is given up on once an answer
  // wait's worth of bytes has come at the wire's pace; the rest of a bad packet is far less.
  constexpr unsigned kMostBytes = kAnswerWaitMs * 1000u / kByteWireUs;
  for (unsigned n = 0; n < kMostBytes && rx_next_byte(quiet_ms) >= 0; ++n) {
  }
}

}  // namespace syxbox
