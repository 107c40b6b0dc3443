#include "exchange/transfer_progress.h"

#include "exchange/sysex.h"
#include "state/program_state.h"
#include "state/state_reset.h"
#include "ui/console.h"

namespace syxbox {

namespace {
uint32_t start_us = 0;
uint32_t nominal_us = 0;
const StateReset reset_hook([] { start_us = nominal_us = 0; });
}  // namespace

void progress_start(uint32_t nominal_packet_us) {
  start_us = exchange_time_us();
  nominal_us = nominal_packet_us;
}

void progress_show(int packet) {
  uint32_t per_packet = nominal_us;
  if (packet > 0) per_packet = (exchange_time_us() - start_us) / static_cast<uint32_t>(packet);
  uint64_t left_us = static_cast<uint64_t>(per_packet) * static_cast<uint64_t>(kSlotCount - packet);
  unsigned left_s = static_cast<unsigned>((left_us + 999999) / 1000000);
  goto_cell(kProgressColumn, kProgressRow);
  print_formatted("Packet %3d of %d   about %2u s left", packet + 1, kSlotCount, left_s);
}

}  // namespace syxbox
