// The MPU-401 driver in UART mode: interrupt routine, 1024-byte receive queue, byte
// output and interface commands.
#pragma once

#include <cstdint>

namespace syxbox {

using ReceiveHandler = void (*)(uint8_t);

constexpr uint16_t kMpuBase = 0x330;
constexpr int kRxRingSize = 1024;

int midi_open(uint16_t base, int level);
void midi_close();
int midi_put(uint8_t byte);
int midi_get();  // 0-255, or -1 when the queue is empty; never waits
void midi_flush();
void midi_set_handler(ReceiveHandler handler);
int midi_command(uint8_t command);
int midi_reset();
int midi_uart();
void discard_byte(uint8_t byte);
void enqueue_byte(uint8_t byte);
void midi_isr();

// Driver state, for tests.
struct MidiDriverState {
  uint16_t data_port, status_port, command_port;
  uint8_t irq_vector, irq_enable_mask;
  bool interface_open;
  ReceiveHandler receive_handler;
  int rx_read_pos, rx_write_pos;  // offsets into the ring
  uint16_t rx_count;
  const uint8_t* rx_ring;  // kRxRingSize bytes
};
MidiDriverState midi_driver_state();

}  // namespace syxbox
