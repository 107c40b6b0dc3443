// The answer pairing: seek_answer, which every handshake and get patch uses to find the
// synthesizer's answer to what was just sent, over bytes at times from the input. Input: a
// byte for the wait (100 ms to 800 ms), then (gap, byte) pairs (timed_bytes.h).
//
// Checks, from what it took: a command value comes only as the end of this synthesizer's
// first header (F0 41 00 14 and a data byte), and no such header came before it; nothing
// found means no such header was taken; a cut answer ends with F0 and a part of 41 00 14.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "exchange/sysex.h"
#include "fuzz_check.h"
#include "rig/rig.h"
#include "timed_bytes.h"

namespace {

using namespace syxbox;

// Where this synthesizer's header and command begin in the bytes taken, each place.
std::vector<size_t> headers(const std::vector<uint8_t>& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 4 < b.size(); ++i)
    if (b[i] == 0xF0 && b[i + 1] == 0x41 && b[i + 2] == 0x00 && b[i + 3] == 0x14 && b[i + 4] < 0x80) at.push_back(i);
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 + 2 * 900) return 0;  // no more than the queue holds
  const unsigned wait_ms = 100u * (1 + data[0] % 8);
  fuzz::TimedBytes link(data + 1, size - 1);
  rig::Options options;
  options.link = &link;
  options.mouse = false;
  rig::Rig r(options);
  int said = -99;
  std::vector<uint8_t> taken;
  r.run([&] {
    fuzz::open_keeping_queue();
    said = seek_answer(wait_ms, nullptr, nullptr);
    taken = fuzz::taken_so_far();
  });
  fuzz::check_ring();
  const std::vector<size_t> at = headers(taken);
  if (said >= 0) {
    if (said >= 0x80) fuzz::fail("a status byte given as the command");
    if (at.empty() || at.back() + 5 != taken.size() || taken.back() != said)
      fuzz::fail("a command not at the header's end");
    if (at.size() > 1) fuzz::fail("an earlier header of ours passed over");
  } else if (said == -1) {
    if (!at.empty()) fuzz::fail("a header of ours taken and nothing found");
  } else if (said == kAnswerCut) {
    size_t f0 = taken.size();
    while (f0 > 0 && taken[f0 - 1] != 0xF0) --f0;
    if (f0 == 0) fuzz::fail("cut with no F0h taken");
    static const uint8_t kOurs[3] = {0x41, 0x00, 0x14};
    const size_t tail = taken.size() - f0;
    if (tail > 3) fuzz::fail("cut after a whole header");
    for (size_t i = 0; i < tail; ++i)
      if (taken[f0 + i] != kOurs[i]) fuzz::fail("cut inside another's header");
  } else {
    fuzz::fail("a result seek_answer does not give");
  }
  return 0;
}
