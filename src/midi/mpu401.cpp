#include "midi/mpu401.h"

#include <cstring>

#include "machine/pc.h"
#include "state/state_reset.h"

namespace syxbox {
namespace {

constexpr uint8_t kStatusNotReady = 0x40;  // the interface cannot take a byte
constexpr uint8_t kStatusNoData = 0x80;    // nothing to read at the data port
constexpr uint8_t kAcknowledge = 0xFE;
constexpr uint8_t kCmdReset = 0xFF;
constexpr uint8_t kCmdUart = 0x3F;
constexpr uint8_t kCmdVersion = 0xAC;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
// Each status read costs the machine about 1 us, so this wait lasts at least 65 ms, as
// it did on the original PC.
constexpr unsigned kStatusReads = 65535;
constexpr unsigned kVersionPolls = 10000;

// Shared with midi_isr. The routine runs only inside a machine call, never between two
// statements of ours, so plain variables do.
uint16_t data_port = kMpuBase;
uint16_t status_port = kMpuBase + 1;
uint16_t command_port = kMpuBase + 1;
uint8_t irq_vector = 0x0A;
uint8_t irq_enable_mask = 0;
pc::Handler saved_vector = nullptr;
bool interface_open = false;
ReceiveHandler receive_handler = discard_byte;
uint8_t rx_ring[kRxRingSize];
int rx_read_pos = 0;
int rx_write_pos = 0;
uint16_t rx_count = 0;

const StateReset reset_hook([] {
  data_port = kMpuBase;
  status_port = command_port = kMpuBase + 1;
  irq_vector = 0x0A;
  irq_enable_mask = 0;
  saved_vector = nullptr;
  interface_open = false;
  receive_handler = discard_byte;
  std::memset(rx_ring, 0, sizeof rx_ring);
  rx_read_pos = rx_write_pos = 0;
  rx_count = 0;
});

int advance(int pos) { return pos + 1 == kRxRingSize ? 0 : pos + 1; }

// True once status bit 6 reads clear, false after kStatusReads reads with it set.
bool wait_until_ready() {
  for (unsigned i = 0; i < kStatusReads; ++i) {
    if ((pc::inp(status_port) & kStatusNotReady) == 0) return true;
  }
  return false;
}

void restore_interrupts(bool were_enabled) {
  if (were_enabled) pc::enable();
}

}  // namespace

void discard_byte(uint8_t) {}

void enqueue_byte(uint8_t byte) {
  // A full ring keeps what it holds: the new byte is lost rather than an old one.
  if (rx_count >= kRxRingSize) return;
  rx_ring[rx_write_pos] = byte;
  rx_write_pos = advance(rx_write_pos);
  ++rx_count;
}

void midi_isr() {
  if (pc::inp(status_port) & kStatusNoData) {
    // Not ours: the previous handler finishes the interrupt.
    if (saved_vector) {
      saved_vector();
    } else {
      pc::outp(kPicCommand, kEndOfInterrupt);
    }
    return;
  }
  receive_handler(pc::inp(data_port));
  pc::outp(kPicCommand, kEndOfInterrupt);
}

int midi_open(uint16_t base, int level) {
  if (!interface_open) {
    data_port = base;
    status_port = command_port = static_cast<uint16_t>(base + 1);
    irq_vector = static_cast<uint8_t>(level + 8);
    irq_enable_mask = static_cast<uint8_t>(~(1u << level));
    rx_read_pos = rx_write_pos = 0;
    rx_count = 0;  // the positions alone would leave a stale count behind
    midi_reset();
    saved_vector = pc::get_vector(irq_vector);
    pc::set_vector(irq_vector, midi_isr);
    pc::outp(kPicMask, pc::inp(kPicMask) & irq_enable_mask);
    interface_open = true;
    receive_handler = enqueue_byte;
    midi_command(kCmdVersion);
    bool answered = false;
    for (unsigned i = 0; i < kVersionPolls && !answered; ++i) {
      answered = (midi_get() & 0xFF) != 0xFF;  // the version byte, dropped
    }
    if (!answered) midi_close();
  }
  receive_handler = discard_byte;
  return interface_open ? 1 : 0;
}

void midi_close() {
  if (interface_open) {
    pc::outp(kPicMask, pc::inp(kPicMask) | static_cast<uint8_t>(~irq_enable_mask));
    midi_command(kCmdReset);
    pc::set_vector(irq_vector, saved_vector);
  }
  interface_open = false;
}

int midi_put(uint8_t byte) {
  if (!wait_until_ready()) return 0;
  pc::outp(data_port, byte);
  return 1;
}

int midi_get() {
  pc::yield();  // the queue only fills while the machine has a turn
  if (rx_count == 0) return -1;
  pc::disable();
  --rx_count;
  const uint8_t byte = rx_ring[rx_read_pos];
  rx_read_pos = advance(rx_read_pos);
  pc::enable();
  return byte;
}

void midi_flush() {
  pc::disable();
  rx_read_pos = rx_write_pos = 0;
  rx_count = 0;
  pc::enable();
}

void midi_set_handler(ReceiveHandler handler) {
  pc::disable();
  receive_handler = handler;
  pc::enable();
}

int midi_command(uint8_t command) {
  const bool were_enabled = pc::interrupts_enabled();
  if (!wait_until_ready()) return 0;
  pc::disable();
  pc::outp(command_port, command);
  // Interrupts stay off until the acknowledge, so bytes ahead of it are ours to pass on.
  for (unsigned i = 0; i < kStatusReads; ++i) {
    if (pc::inp(status_port) & kStatusNoData) continue;
    const uint8_t byte = pc::inp(data_port);
    if (byte == kAcknowledge) {
      restore_interrupts(were_enabled);
      return 1;
    }
    receive_handler(byte);
  }
  restore_interrupts(were_enabled);
  return 0;
}

int midi_reset() {
  const int result = midi_command(kCmdReset);
  (void)pc::inp(data_port);
  return result;
}

int midi_uart() { return midi_command(kCmdUart); }

MidiDriverState midi_driver_state() {
  return MidiDriverState{data_port,       status_port, command_port, irq_vector, irq_enable_mask, interface_open,
                         receive_handler, rx_read_pos, rx_write_pos, rx_count,   rx_ring};
}

}  // namespace syxbox
