#include "app/watched_link.h"

namespace app {

WatchedLink::Kind WatchedLink::Framer::take(uint8_t byte) {
  static constexpr int kHeader[] = {0xF0, 0x41, -1, 0x14};
  if (byte >= 0xF8) return Kind::None;  // real-time bytes may fall anywhere
  if (byte == 0xF0) {
    at = 1;
    return Kind::None;
  }
  if (at < 1) return Kind::None;
  if (at < 4) {
    at = kHeader[at] < 0 || kHeader[at] == byte ? at + 1 : -1;
    return Kind::None;
  }
  at = -1;
  if (byte == 0x42) return Kind::Dat;
  if (byte == 0x4E) return Kind::Err;
  return Kind::None;
}

bool WatchedLink::counts(Kind kind, int& packets) {
  if (kind == Kind::Err) asked_again_ = true;
  if (kind != Kind::Dat) return false;
  // After an ERR, either way, the next packet is the one asked for again.
  const bool again = asked_again_;
  asked_again_ = false;
  if (!again) ++packets;
  return !again;
}

void WatchedLink::send(uint8_t byte, uint64_t start_us) {
  inner_.send(byte, start_us);
  if (counts(sent_.take(byte), sent_packets_) && on_packet_) on_packet_();
}

void WatchedLink::receive(uint64_t now_us, std::vector<uint8_t>& out) {
  const size_t from = out.size();
  inner_.receive(now_us, out);
  for (size_t i = from; i < out.size(); ++i)
    if (counts(received_.take(out[i]), received_packets_) && on_packet_) on_packet_();
}

}  // namespace app
