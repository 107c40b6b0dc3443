#include "app/watched_link.h"

namespace app {

bool WatchedLink::Framer::take(uint8_t byte) {
  static constexpr int kHeader[] = {0xF0, 0x41, -1, 0x14, 0x42};
  if (byte >= 0xF8) return false;  // real-time bytes may fall anywhere
  if (byte == 0xF0) {
    at = 1;
    return false;
  }
  if (at < 1) return false;
  if (kHeader[at] >= 0 && kHeader[at] != byte) {
    at = -1;
    return false;
  }
  if (++at < 5) return false;
  at = -1;
  ++packets;
  return true;
}

void WatchedLink::send(uint8_t byte, uint64_t start_us) {
  inner_.send(byte, start_us);
  if (sent_.take(byte) && on_packet_) on_packet_();
}

void WatchedLink::receive(uint64_t now_us, std::vector<uint8_t>& out) {
  const size_t from = out.size();
  inner_.receive(now_us, out);
  for (size_t i = from; i < out.size(); ++i)
    if (received_.take(out[i]) && on_packet_) on_packet_();
}

}  // namespace app
