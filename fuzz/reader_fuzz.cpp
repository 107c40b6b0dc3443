// The reader: collect_step, which stores every message the program takes in, over bytes at
// times from the input. Input: two bytes for the room (1 to 260 bytes, low byte first),
// two for the limit (none, or 0 to 298 bytes), then (gap, byte) pairs (timed_bytes.h).
//
// Checks, from what it took: the bytes stored are the data bytes taken, in order, up to the
// room; nothing is written at the room or beyond, nor between the final value and the room;
// the final value is F7h for a message ended by it and FFh otherwise; the message ends at
// F7h, at another status byte, past the limit or at a silence, and at nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exchange/sysex.h"
#include "fuzz_check.h"
#include "rig/rig.h"
#include "timed_bytes.h"

namespace {

using namespace syxbox;

constexpr int kGuard = 16;
constexpr uint8_t kUntouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4 + 2 * 900) return 0;  // no more than the queue holds
  const int room = 1 + (data[0] | data[1] << 8) % 260;
  const int limit = (data[2] | data[3] << 8) % 300 - 1;
  fuzz::TimedBytes link(data + 4, size - 4);
  rig::Options options;
  options.link = &link;
  options.mouse = false;
  rig::Rig r(options);
  uint8_t dest[260 + kGuard];
  std::memset(dest, kUntouched, sizeof dest);
  Collected c;
  std::vector<uint8_t> taken;
  r.run([&] {
    fuzz::open_keeping_queue();
    c = collect_step(dest, room, nullptr, nullptr, limit);
    taken = fuzz::taken_so_far();
  });
  fuzz::check_ring();

  // The same bytes as the reader is meant to take them.
  int count = 0;
  bool complete = false, overran = false, ended = false;
  std::vector<uint8_t> stored;
  size_t used = 0;
  for (; used < taken.size() && !ended; ++used) {
    const uint8_t b = taken[used];
    if (b == kSysexEnd) {
      complete = ended = true;
    } else if (b >= 0x80) {
      ended = true;
    } else if (limit >= 0 && count >= limit) {
      overran = ended = true;
    } else if (count >= room) {
      overran = true;
    } else {
      stored.push_back(b);
      ++count;
    }
  }
  if (used != taken.size()) fuzz::fail("bytes taken after the message had ended");
  if (c.count != count || c.complete != complete || c.overran != overran) fuzz::fail("the count or the ending");
  if (!stored.empty() && std::memcmp(dest, stored.data(), stored.size()) != 0)
    fuzz::fail("a byte stored is not the one taken");
  if (count < room && dest[count] != (complete ? kSysexEnd : kListEnd)) fuzz::fail("the final value");
  for (int i = count < room ? count + 1 : room; i < room + kGuard; ++i)
    if (dest[i] != kUntouched) fuzz::fail("a byte written past the message or the room");
  return 0;
}
