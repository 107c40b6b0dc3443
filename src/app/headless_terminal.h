// The screen of a run without a terminal: nothing is shown, and a prompt that asks for
// any key is answered once, as a user at the screen would, so that a transfer runs from a
// script exactly as from the menus. A screen that stays the same for long is answered too:
// a wait worded otherwise must not hang a script.
#pragma once

#include <string>
#include <vector>

#include "machine/ports.h"

namespace app {

class HeadlessTerminal : public machine::Terminal {
 public:
  bool take(std::string&) override { return taken_ = true; }
  void give_back() override { taken_ = false; }
  bool taken() const override { return taken_; }
  bool has_colours() const override { return true; }
  void present(const uint8_t* cells, const machine::CursorView&, const machine::PointerView&) override;
  void poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) override;
  uint64_t next_event_us() const override { return key_due_ ? 0 : last_change_us_ + kQuietKeyUs; }

  // A transfer redraws its window at every packet; this long without a change is a wait.
  static constexpr uint64_t kQuietKeyUs = 10000000;

  // The screen's rows, as plain text, when a prompt was last answered: what a failure said.
  const std::vector<std::string>& prompt_screen() const { return prompt_screen_; }
  int prompts_answered() const { return answered_; }

  // The 25 rows of video memory as text: characters outside printable ASCII (frames,
  // shading) become blanks, trailing blanks are cut.
  static std::vector<std::string> rows_of(const uint8_t* cells);

 private:
  bool taken_ = false;
  std::vector<std::string> prompts_shown_;  // a key is given when a prompt appears, not while it stays
  bool key_due_ = false;
  bool changed_ = true;
  uint64_t last_change_us_ = 0;
  std::vector<std::string> last_rows_;
  int answered_ = 0;
  std::vector<std::string> prompt_screen_;
};

}  // namespace app
