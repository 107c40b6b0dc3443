// The patch view as an editor of the patch held, which is the one the synthesizer plays
// (its temporary area): a cursor over the page's cells, and each change sent at once as a
// DT1 of that one parameter, so that the next note is heard with it.
#pragma once

#include <cstdint>
#include <vector>

namespace syxbox {

// The synthesizer wants this much silence between two DT1 messages.
constexpr uint32_t kDt1GapUs = 20000;

// Changes of a patch waiting for their DT1, oldest first, the gap kept between messages:
// one parameter a message, or the whole patch in its two parts. A parameter changed again
// while it waits keeps its place, and what goes is what the patch holds when it goes: a
// held key sends the latest value, and the last one always. Time is the exchanges' count
// (exchange_time_us).
class ParamSender {
 public:
  void change(int patch_byte);
  // The whole patch, in place of everything waiting.
  void whole();
  // Sends the first waiting message when the gap has passed since the last one.
  void send_due(const uint8_t* patch);
  // Whether it must be given time (the gap is running): the caller pauses a millisecond a
  // turn while so, and may wait for keys alone when not.
  bool busy() const { return !gap_passed(); }
  bool waiting() const { return !queue_.empty(); }

 private:
  struct Span {
    int from, bytes;
    bool operator==(const Span&) const = default;
  };
  bool gap_passed() const;
  std::vector<Span> queue_;
  uint32_t last_us_ = 0;
  bool sent_ = false;
};

// F2 in the main menu: the patch held, edited; a notice when none is held.
void edit_held_patch();

}  // namespace syxbox
