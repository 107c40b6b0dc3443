#include "app/headless_terminal.h"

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

void HeadlessTerminal::present(const uint8_t* cells, const host::CursorView&, const host::PointerView&) {
  const std::vector<std::string> rows = rows_of(cells);
  bool shown = false;
  for (const std::string& row : rows) shown = shown || asks_for_a_key(row);
  if (shown && !prompt_shown_) {
    key_due_ = true;
    prompt_screen_ = rows;
  }
  prompt_shown_ = shown;
}

void HeadlessTerminal::poll_input(uint64_t, std::vector<host::InputEvent>& out) {
  if (!key_due_) return;
  key_due_ = false;
  ++answered_;
  host::InputEvent key;
  key.ascii = '\r';
  key.scan = 0x1C;
  out.push_back(key);
}

}  // namespace app
