// DOS's standard streams and the end of the program.
#include "machine/machine.h"

#include <cstring>

namespace machine {

void Machine::teletype(char c) {
  if (c == '\n') {
    ++teletype_row_;
  } else if (c == '\r') {
    teletype_col_ = 0;
  } else {
    video_.cells[(teletype_row_ * pc::kScreenCols + teletype_col_) * 2] = static_cast<uint8_t>(c);
    if (++teletype_col_ >= pc::kScreenCols) {
      teletype_col_ = 0;
      ++teletype_row_;
    }
  }
  if (teletype_row_ >= pc::kScreenRows) {
    std::memmove(video_.cells, video_.cells + pc::kScreenCols * 2, pc::kVideoBytes - pc::kScreenCols * 2);
    for (int col = 0; col < pc::kScreenCols; ++col) video_.cells[pc::kVideoBytes - pc::kScreenCols * 2 + col * 2] = ' ';
    teletype_row_ = pc::kScreenRows - 1;
  }
}

void Machine::write_stdout(const char* text, size_t n) {
  stdout_log_.append(text, n);
  if (terminal_.taken()) {
    // With the screen taken, DOS output goes onto it at the BIOS cursor.
    teletype_col_ = video_.cursor_col;
    teletype_row_ = video_.cursor_row;
    for (size_t i = 0; i < n; ++i) teletype(text[i]);
    set_cursor_position(teletype_col_, teletype_row_);
  } else if (config_.streams) {
    config_.streams->write_out(text, n);
    config_.streams->flush_out();
  }
}

void Machine::write_stderr(const char* text, size_t n) {
  stderr_log_.append(text, n);
  // Held while the screen is taken, so that the user reads it once the terminal is back.
  if (terminal_.taken()) stderr_pending_.append(text, n);
  else if (config_.streams) config_.streams->write_err(text, n);
}

int Machine::read_stdin_char() {
  // Standard input is the terminal: one key, Enter as a line end.
  pc::Regs r;
  r.ax = 0;
  int16(r);
  const int c = r.ax & 0xFF;
  return c == '\r' ? '\n' : c;
}

void Machine::exit_program(int status) { halt({status, Halt::Reason::Exit}); }

void Machine::terminate_program(int status) { halt({status, Halt::Reason::Terminate}); }

}  // namespace machine
