// The terminal input decoder over arbitrary bytes in arbitrary chunks and pauses: escape
// sequences, mouse reports, UTF-8, broken and cut-off sequences.
//
// Input: steps of one control byte and up to 15 bytes. The low four bits of the control
// byte are how many bytes the terminal hands over at once; the high four, squared, the
// milliseconds before they come (the Esc timeout is 30 ms).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/input_decoder.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void check(const std::vector<machine::InputEvent>& events) {
  for (const machine::InputEvent& e : events) {
    if (e.kind == machine::InputEvent::Kind::Key) {
      if (e.ascii == 0 && e.scan == 0) fail("a key with neither code: the BIOS would take it for no key");
    } else if (e.kind == machine::InputEvent::Kind::Mouse) {
      if (e.x < 0 || e.y < 0) fail("a pointer off the screen's left or top");
      if (e.buttons > 7) fail("buttons beyond the third");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::InputDecoder decoder;
  std::vector<machine::InputEvent> events;
  uint64_t now = 0;
  size_t pos = 0;
  while (pos < size) {
    const uint8_t control = data[pos++];
    const size_t n = std::min<size_t>(control & 0x0F, size - pos);
    const uint64_t gap = static_cast<uint64_t>(control >> 4) * (control >> 4) * 1000;
    now += gap;
    if (decoder.deadline_us() <= now) decoder.flush_timeout(now, events);
    decoder.feed(data + pos, n, now, events);
    pos += n;
    check(events);
    events.clear();
  }
  // Whatever was held back is given or dropped once its time is up: nothing waits forever.
  const uint64_t deadline = decoder.deadline_us();
  if (deadline != machine::kNever) {
    if (deadline < now) fail("a deadline already past was not flushed");
    decoder.flush_timeout(deadline, events);
    check(events);
    if (decoder.deadline_us() != machine::kNever) fail("bytes still held after their timeout");
  }
  return 0;
}
