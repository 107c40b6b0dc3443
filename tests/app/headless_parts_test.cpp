// The headless screen's answers to prompts, and the packet count behind the progress bar.
#include <gtest/gtest.h>

#include <cstring>

#include "app/headless_terminal.h"
#include "app/progress_bar.h"
#include "app/watched_link.h"
#include "rig/rig.h"

namespace {

// 80 x 25 cells with `lines` written at the start of their rows.
std::vector<uint8_t> screen(std::initializer_list<std::pair<int, const char*>> lines) {
  std::vector<uint8_t> cells(80 * 25 * 2, 0);
  for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ';
  for (auto& [row, text] : lines)
    for (size_t c = 0; c < std::strlen(text); ++c) cells[(row * 80 + 4 + c) * 2] = static_cast<uint8_t>(text[c]);
  return cells;
}

int keys_given(app::HeadlessTerminal& t, const std::vector<uint8_t>& cells, uint64_t now_us = 0) {
  t.present(cells.data(), {}, {});
  std::vector<machine::InputEvent> got;
  t.poll_input(now_us, got);
  return static_cast<int>(got.size());
}

TEST(HeadlessTerminal, AnswersEachPromptOnceWhenItAppears) {
  app::HeadlessTerminal t;
  const auto blank = screen({});
  const auto prompt = screen({{5, "3. Now press any key on PC to receive data"}});
  const auto busy = screen({{1, "Receiving Data <-"}, {5, "3. Now press any key on PC to receive data"}});
  const auto failure = screen({{5, "Checksum1 ERR"}, {9, "    Press any key  "}});
  struct Step { const char* what; const std::vector<uint8_t>* cells; int keys; };
  const Step steps[] = {
      {"nothing asked", &blank, 0},
      {"the prompt appears", &prompt, 1},
      {"it stays while the transfer starts: a second key would stop it", &busy, 0},
      {"a failure's prompt, the first never seen gone", &failure, 1},
      {"still the failure", &failure, 0},
      {"gone", &blank, 0},
      {"the first prompt again, on a new run of the operation", &prompt, 1},
  };
  for (const Step& s : steps) EXPECT_EQ(s.keys, keys_given(t, *s.cells)) << s.what;
  EXPECT_EQ(3, t.prompts_answered());
}

TEST(HeadlessTerminal, AScreenThatStaysTheSameForTenSecondsIsAnsweredToo) {
  app::HeadlessTerminal t;
  const auto waiting = screen({{5, "Hit a key to go on"}});
  const auto spinner = screen({{5, "Receiving Data /"}});
  const uint64_t quiet = app::HeadlessTerminal::kQuietKeyUs;
  EXPECT_EQ(0, keys_given(t, waiting, 1000));
  EXPECT_EQ(0, keys_given(t, waiting, 1000 + quiet - 1));
  EXPECT_EQ(1, keys_given(t, waiting, 1000 + quiet));
  EXPECT_EQ(0, keys_given(t, waiting, 1000 + quiet + 1)) << "one key, then another quiet spell";
  EXPECT_EQ(0, keys_given(t, spinner, 1000 + 2 * quiet)) << "a change is no wait";
  EXPECT_EQ(0, keys_given(t, waiting, 1000 + 3 * quiet - 1));
  EXPECT_EQ("    Hit a key to go on", t.prompt_screen()[5]);
}

TEST(HeadlessTerminal, RowsAreTextWithFramesAsBlanks) {
  auto cells = screen({{2, "OK"}});
  cells[(2 * 80 + 0) * 2] = 0xC9;  // a frame corner
  const auto rows = app::HeadlessTerminal::rows_of(cells.data());
  EXPECT_EQ("    OK", rows[2]);
  EXPECT_EQ("", rows[0]);
}

TEST(WatchedLink, CountsDataPacketsEachWayWhateverTheDeviceAndRealTimeBytes) {
  rig::WireLink wire;
  int calls = 0;
  app::WatchedLink link(wire, [&] { ++calls; });
  // Sent: a DAT, an ACK, a DAT of device 10h with a clock byte in its header.
  for (uint8_t b : {0xF0, 0x41, 0x00, 0x14, 0x42, 0x02, 0x00, 0x00, 0x10, 0x6E, 0xF7,
                    0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7,
                    0xF0, 0x41, 0x10, 0xF8, 0x14, 0x42, 0x00, 0xF7})
    link.send(b, 0);
  // Received: another maker's 42h, then a DAT.
  wire.arrive(0, {0xF0, 0x43, 0x00, 0x14, 0x42, 0xF7, 0xF0, 0x41, 0x00, 0x14, 0x42, 0x01, 0xF7}, 0);
  std::vector<uint8_t> got;
  link.receive(1000, got);
  EXPECT_EQ(13u, got.size());
  EXPECT_EQ(2, link.packets_sent());
  EXPECT_EQ(1, link.packets_received());
  EXPECT_EQ(3, calls);
}

// The packet after an ERR, either way, is the one asked for again: counted once.
TEST(WatchedLink, APacketSentAgainAfterAnErrCountsOnce) {
  rig::WireLink wire;
  int calls = 0;
  app::WatchedLink link(wire, [&] { ++calls; });
  const std::vector<uint8_t> dat = {0xF0, 0x41, 0x00, 0x14, 0x42, 0x02, 0x00, 0x00, 0x10, 0x6E, 0xF7};
  const std::vector<uint8_t> err = {0xF0, 0x41, 0x00, 0x14, 0x4E, 0xF7};
  auto send = [&](const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) link.send(b, 0);
  };
  std::vector<uint8_t> got;
  uint64_t t = 0;
  auto receive = [&](const std::vector<uint8_t>& bytes) {
    t += 100000;
    wire.arrive(t, bytes, 0);
    link.receive(t, got);
  };
  send(dat);  // a load: the synthesizer asks for packet 0 again, then takes packet 1
  receive(err);
  send(dat);
  send(dat);
  receive(dat);  // a dump: packet 0 asked for again
  send(err);
  receive(dat);
  receive(dat);
  EXPECT_EQ(2, link.packets_sent());
  EXPECT_EQ(2, link.packets_received());
  EXPECT_EQ(4, calls);
}

TEST(ProgressBar, DrawsOneLineRedrawnAndEndsItOnlyWhenDrawn) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  {
    app::ProgressBar off(f, false);
    off.show("dump", 5, 136);
    off.end();
    app::ProgressBar on(f, true);
    on.show("dump", 0, 136);
    on.show("dump", 68, 136);
    on.end();
  }
  std::fclose(f);
  const std::string out(buf, len);
  std::free(buf);
  EXPECT_EQ("\rdump    [----------------------------------------]   0/136"
            "\rdump    [####################--------------------]  68/136\n",
            out);
}

}  // namespace
