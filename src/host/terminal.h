// The real terminal, through ncursesw: draws video memory, reads keys and the mouse.
#pragma once

#include <memory>

#include "machine/ports.h"

namespace host {

struct TerminalOptions {
  bool mono = false;  // show a monochrome display whatever the terminal can do
  bool mouse = true;  // ask the terminal for mouse reports
};

class CursesTerminal : public machine::Terminal {
 public:
  explicit CursesTerminal(TerminalOptions options = {});
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  bool take(std::string& why_not) override;
  void give_back() override;
  bool taken() const override;
  bool has_colours() const override;
  void present(const uint8_t* cells, const machine::CursorView& cursor, const machine::PointerView& pointer) override;
  void poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) override;
  void set_notice(const std::string& text) override;
  int wait_fd() const override;
  uint64_t next_event_us() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
