// The packet count and the time left of a bank transfer, on a row of the transfer window
// that the transfer's own texts leave free.
#pragma once

#include <cstdint>

namespace syxbox {

constexpr int kProgressColumn = 2;
constexpr int kProgressRow = 8;

// nominal_packet_us: what one packet takes when all goes well, for the estimate before
// the first packet is done.
void progress_start(uint32_t nominal_packet_us);
// Shows packet p (0-based) as under way, the packets before it done.
void progress_show(int packet);

}  // namespace syxbox
