#include "app/headless_terminal.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

constexpr int kCols = 80;
constexpr int kRows = 25;

bool asks_for_a_key(const std::string& row) {
  std::string lower;
  for (char c : row) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("any key") != std::string::npos;
}

}  // namespace

std::vector<std::string> HeadlessTerminal::rows_of(const uint8_t* cells) {
  std::vector<std::string> rows(kRows);
  for (int r = 0; r < kRows; ++r) {
    std::string& row = rows[r];
    for (int c = 0; c < kCols; ++c) {
      const uint8_t ch = cells[(r * kCols + c) * 2];
      row += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ' ';
    }
    row.erase(row.find_last_not_of(' ') + 1);
  }
  return rows;
}

void HeadlessTerminal::present(const uint8_t* cells, const machine::CursorView&, const machine::PointerView&) {
  const std::vector<std::string> rows = rows_of(cells);
  if (rows != last_rows_) {
    changed_ = true;
    last_rows_ = rows;
  }
  // A prompt is known by its row and text: one that was not on the screen last time is
  // new, even when no screen in between showed the old one gone.
  std::vector<std::string> prompts;
  for (size_t r = 0; r < rows.size(); ++r)
    if (asks_for_a_key(rows[r])) prompts.push_back(std::to_string(r) + ":" + rows[r]);
  for (const std::string& p : prompts) {
    if (std::find(prompts_shown_.begin(), prompts_shown_.end(), p) != prompts_shown_.end()) continue;
    key_due_ = true;
    prompt_screen_ = rows;
  }
  prompts_shown_ = prompts;
}

void HeadlessTerminal::poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) {
  if (changed_) {
    changed_ = false;
    last_change_us_ = now_us;
  } else if (now_us - last_change_us_ >= kQuietKeyUs && !key_due_) {
    key_due_ = true;
    prompt_screen_ = last_rows_;
  }
  if (!key_due_) return;
  last_change_us_ = now_us;
  key_due_ = false;
  ++answered_;
  machine::InputEvent key;
  key.ascii = '\r';
  key.scan = 0x1C;
  out.push_back(key);
}

}  // namespace app
