// The screen of a run without a terminal: nothing is shown and no key is ever pressed. The
// command line's transfers run with a face of their own that waits for no key.
#pragma once

#include <string>
#include <vector>

#include "machine/ports.h"

namespace app {

class SilentScreen : public machine::Terminal {
 public:
  bool take(std::string&) override { return taken_ = true; }
  void give_back() override { taken_ = false; }
  bool taken() const override { return taken_; }
  bool has_colours() const override { return true; }
  void present(const uint8_t*, const machine::CursorView&, const machine::PointerView&) override {}
  void poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) override;
  // What the screens would show on their notice row: the machine's word of a MIDI link lost.
  void set_notice(const std::string& text) override { notice_ = text; }
  const std::string& notice() const { return notice_; }

  // The input events this screen gave the program.
  int events_given() const { return given_; }

 private:
  bool taken_ = false;
  int given_ = 0;
  std::string notice_;
};

}  // namespace app
