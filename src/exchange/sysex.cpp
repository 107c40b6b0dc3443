#include "exchange/sysex.h"

#include "midi/mpu401.h"
#include "shell/program_state.h"
#include "shell/state_reset.h"
#include "ui/console.h"

namespace syxbox {

const uint16_t rq1_request[14] = {0xF0, 0x41, 0x00, 0x14, 0x11, 0x00, 0x00,
                                  0x00, 0x00, 0x03, 0x40, 0x3D, 0xF7, 0xFF};
const uint16_t dt1_header[6] = {0xF0, 0x41, 0x00, 0x14, 0x12, 0xFF};
const uint16_t part1_address[4] = {0x00, 0x00, 0x00, 0xFF};
const uint16_t part2_address[4] = {0x00, 0x02, 0x00, 0xFF};
const uint16_t rqd_request[14] = {0xF0, 0x41, 0x00, 0x14, 0x41, 0x02, 0x00,
                                  0x00, 0x02, 0x0F, 0x00, 0x6D, 0xF7, 0xFF};
const uint16_t ack_message[7] = {0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7, 0xFF};
const uint16_t wsd_request[14] = {0xF0, 0x41, 0x00, 0x14, 0x40, 0x02, 0x00,
                                  0x00, 0x02, 0x0F, 0x00, 0x6D, 0xF7, 0xFF};
const uint16_t dat_header[5] = {0xF0, 0x41, 0x00, 0x14, 0x42};
const uint16_t eod_message[7] = {0xF0, 0x41, 0x00, 0x14, 0x45, 0xF7, 0xFF};

namespace {
constexpr uint32_t kByteWireUs = 320;  // 31250 baud, 10 bits a byte
uint32_t time_us = 0;
const StateReset reset_hook([] { time_us = 0; });

// One byte from the queue, real-time bytes dropped; -1 when it is empty now.
int take_byte() {
  for (;;) {
    int b = midi_get();
    if (b < 0xF8) return b;
  }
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

void send_template(const uint16_t* values) {
  for (; *values != kTemplateEnd; ++values) exchange_put(static_cast<uint8_t>(*values));
}

int sysex_checksum(const uint8_t* bytes, int count) {
  uint16_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return (0 - sum) & 0x7F;
}

int rx_checksum(int part, int last) {
  if (part < 0 || part > 1 || last < 0) return 0;
  if (last >= kRxRecordBytes) last = kRxRecordBytes - 1;
  return sysex_checksum(rx_patch[part], last + 1);
}

int slot_checksum(int slot, int last, const uint8_t* bank) {
  if (slot < 0 || slot >= kSlotCount || last < 0) return 0;
  if (last >= kSlotBytes) last = kSlotBytes - 1;
  return sysex_checksum(bank + slot * kSlotBytes, last + 1);
}

int rx_next_byte(unsigned wait_ms) {
  for (unsigned waited = 0;; ++waited) {
    int b = take_byte();
    if (b >= 0) return b;
    if (waited >= wait_ms) return -1;
    exchange_pause_ms(1);
  }
}

int seek_step(ReadHook after_other) {
  // The wait covers the whole search, so stray bytes cannot keep it going for ever.
  unsigned waited = 0;
  for (;;) {
    int b = take_byte();
    if (b == kSysexStart) return 1;
    if (b >= 0) {
      if (after_other) after_other();
      continue;
    }
    if (waited >= kAnswerWaitMs) return 0;
    exchange_pause_ms(1);
    ++waited;
  }
}

int skip_step(SkipHook after_byte) {
  int value = -1;
  for (int taken = 1; taken <= 4; ++taken) {
    value = rx_next_byte(kQuietGapMs);
    if (value < 0) return -1;
    if (after_byte) after_byte(taken);
  }
  return value;
}

Collected collect_step(uint8_t* dest, int room, ReadHook before_store, ReadHook after_store) {
  Collected c;
  for (;;) {
    int b = rx_next_byte(kQuietGapMs);
    if (b < 0) break;
    if (b == kSysexEnd) {
      c.complete = true;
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

}  // namespace syxbox
