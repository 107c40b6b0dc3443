// The real binary in a real terminal that is made too small and then whole again while a
// bulk dump runs: the terminal shows its notice meanwhile, the transfer goes on, and the
// screen comes back whole, the dump ending with the synthesizer's bank.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "sim/memory.h"

namespace {

const std::string kBinary = SYXBOX_BINARY;

#define SKIP_WITHOUT_TMUX() \
  if (!e2e::Tmux::available()) GTEST_SKIP() << "tmux is not installed"

constexpr int kMenuCol = 30, kBulkDumpRow = 9, kPickPatchRow = 12;  // 1-based cells
constexpr const char* kMenuItem = "BULK DUMP FROM SYNTH TO PC";

bool click(e2e::Tmux& t, int col, int row) {
  const std::string at = std::to_string(col) + ";" + std::to_string(row);
  const std::string press = "\x1b[<0;" + at + "M", release = "\x1b[<0;" + at + "m";
  return t.send_hex(std::vector<uint8_t>(press.begin(), press.end())) &&
         t.send_hex(std::vector<uint8_t>(release.begin(), release.end()));
}
bool choose(e2e::Tmux& t, int col, int row) { return click(t, col, row) && click(t, col, row); }

std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

// The packet the progress line shows, or -1.
int packet_shown(const std::string& screen) {
  const size_t at = screen.find("Packet ");
  return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 7);
}

bool wait_until(e2e::Tmux& t, const std::function<bool(const std::string&)>& pred, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 50) {
    if (pred(t.capture())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ResizeE2e, TerminalMadeSmallDuringABulkDumpShowsTheNoticeAndTheDumpGoesOnToTheEnd) {
  SKIP_WITHOUT_TMUX();
  e2e::Tmux t;
  ASSERT_TRUE(t.start(e2e::sh_quote(kBinary) + " --midi sim"));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  ASSERT_TRUE(choose(t, kMenuCol, kBulkDumpRow));
  ASSERT_TRUE(t.wait_for("Press Esc to return to menu")) << t.capture();
  ASSERT_TRUE(t.send_keys({"g"}));
  ASSERT_TRUE(wait_until(
      t, [](const std::string& s) { return packet_shown(s) >= 5; }, 10000))
      << t.capture();
  const std::vector<std::string> before = rows_of(t.capture());
  const int packet_before = packet_shown(t.capture());

  ASSERT_TRUE(t.resize(60, 20));
  ASSERT_TRUE(t.wait_for("SYXBOX needs a terminal of at least 80 x 25; this one is 60"))
      << t.capture();  // wrapped at 60
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(t.resize(79, 25));  // one column short is still too small
  ASSERT_TRUE(t.wait_for("this one is 79 x 25")) << t.capture();
  ASSERT_TRUE(t.resize(80, 25));
  ASSERT_TRUE(wait_until(
      t, [](const std::string& s) { return packet_shown(s) >= 0; }, 5000))
      << t.capture();

  // Every row as it stood, but those the running dump itself changes (the progress line,
  // and the spinner beside "Receiving Data").
  const std::string back = t.capture();
  EXPECT_GT(packet_shown(back), packet_before + 3) << "the dump stood still while the terminal was small";
  EXPECT_EQ(back.find("SYXBOX needs"), std::string::npos) << back;
  EXPECT_NE(back.find("Receiving Data"), std::string::npos) << back;
  const std::vector<std::string> after = rows_of(back);
  ASSERT_EQ(after.size(), before.size()) << back;
  for (size_t i = 0; i < after.size(); ++i) {
    auto moving = [](const std::string& row) {
      return row.find("Packet") != std::string::npos || row.find("Receiving Data") != std::string::npos;
    };
    if (moving(before[i]) || moving(after[i])) continue;
    EXPECT_EQ(after[i], before[i]) << "row " << i + 1;
  }

  // The dump ends as it would have: the menu back, the synthesizer's names in the listing.
  ASSERT_TRUE(wait_until(
      t, [](const std::string& s) { return packet_shown(s) < 0 && s.find(kMenuItem) != std::string::npos; }, 60000))
      << t.capture();
  ASSERT_TRUE(choose(t, kMenuCol, kPickPatchRow));
  std::string name = sim::factory_name(0);
  name.erase(name.find_last_not_of(' ') + 1);
  EXPECT_TRUE(t.wait_for(name)) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for(kMenuItem)) << t.capture();
  ASSERT_TRUE(t.send_keys({"Escape"}));
  ASSERT_TRUE(t.wait_for("Unsaved bank. Quit ? Enter=Yes Esc=No")) << t.capture();  // the dump was never saved
  ASSERT_TRUE(t.send_keys({"Enter"}));
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
}

}  // namespace
