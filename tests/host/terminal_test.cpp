// The curses terminal on a pseudo-terminal of 80 x 25: what it sends, what it reads.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/terminal.h"

namespace {

// A pseudo-terminal hands the child's output to this side in its own time (a kernel worker
// carries it across), and a busy machine can hold the child back between two writes, so a
// pause says nothing about whether a step's output is complete. The child ends each step with
// a mark of its own instead, a window-title string that moves no cursor; this reads up to that
// mark. The deadline is only there for a child that hangs.
constexpr char kMark[] = "\x1b]2;step\x07";

std::string read_to_mark(int master) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (got.find(kMark) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  const size_t at = got.find(kMark);
  return at == std::string::npos ? got + "<no end-of-step mark>" : got.substr(0, at);
}

// What is left on the pseudo-terminal once the child has closed it.
void read_to_end(int master) {
  char buf[4096];
  for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 60000) > 0 && read(master, buf, sizeof buf) > 0;) {
  }
}

// One byte from a pipe; 0 when the other side closed it or hung.
char await(int fd) {
  char c = 0;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 60000) <= 0 || read(fd, &c, 1) != 1) return 0;
  return c;
}

// The child draws, tells the parent each step is done and waits for its go-ahead.
[[noreturn]] void child(int to_parent, int from_parent) {
  setenv("TERM", "xterm-256color", 1);
  termios before{}, after{};
  tcgetattr(STDIN_FILENO, &before);
  host::CursesTerminal term;
  std::string why;
  if (!term.take(why)) _exit(10);
  uint8_t cells[80 * 25 * 2];
  for (int i = 0; i < 80 * 25; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x1F;
  const machine::CursorView cursor;
  const machine::PointerView pointer;
  auto step = [&](char mark) {
    fflush(stdout);
    if (write(STDOUT_FILENO, kMark, sizeof kMark - 1) != sizeof kMark - 1) _exit(11);
    if (write(to_parent, &mark, 1) != 1 || await(from_parent) != 'g') _exit(11);
  };
  term.present(cells, cursor, pointer);
  step('1');
  term.present(cells, cursor, pointer);  // nothing changed
  step('2');
  cells[2 * (3 * 80 + 7)] = 0xC4;  // one cell changed
  term.present(cells, cursor, pointer);
  step('3');
  std::vector<machine::InputEvent> events;
  // The key may cross the pseudo-terminal after the go-ahead has come through the pipe.
  for (int tries = 0; tries < 600 && events.empty(); ++tries) {
    pollfd p{term.wait_fd(), POLLIN, 0};
    poll(&p, 1, 100);
    // A time that moves on: the terminal reads its input at most once a millisecond.
    term.poll_input(1000 * static_cast<uint64_t>(tries + 1), events);
  }
  const char key = events.size() == 1 && events[0].ascii == 0 ? static_cast<char>(events[0].scan) : '?';
  if (write(to_parent, &key, 1) != 1) _exit(12);
  term.give_back();
  fflush(stdout);
  if (write(STDOUT_FILENO, kMark, sizeof kMark - 1) != sizeof kMark - 1) _exit(12);
  tcgetattr(STDIN_FILENO, &after);
  const bool same = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                    before.c_lflag == after.c_lflag && std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
  _exit(same ? 0 : 13);
}

TEST(CursesTerminal, SendsOnlyChangedCellsAndReadsKeysFromTheTerminal) {
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) child(up[1], down[0]);
  // The child's ends closed here, so that a child that dies is seen at once.
  close(up[1]);
  close(down[0]);

  ASSERT_EQ(await(up[0]), '1');
  const std::string first = read_to_mark(master);
  EXPECT_NE(first.find("\x1b[?1002h\x1b[?1006h"), std::string::npos) << "mouse reports not asked for";
  EXPECT_NE(first.find("\x1b[44m"), std::string::npos) << "the blue background not drawn";
  ASSERT_EQ(write(down[1], "g", 1), 1);

  ASSERT_EQ(await(up[0]), '2');
  EXPECT_EQ(read_to_mark(master), "") << "an unchanged frame sent something";
  ASSERT_EQ(write(down[1], "g", 1), 1);

  ASSERT_EQ(await(up[0]), '3');
  const std::string third = read_to_mark(master);
  EXPECT_NE(third.find("\xe2\x94\x80"), std::string::npos) << "C4h is drawn as a box line";
  EXPECT_EQ(third.find("\x1b[4;8H"), 0u) << "not just the changed cell: " << testing::PrintToString(third);
  EXPECT_LT(third.size(), 64u) << "one changed cell resent more than itself: " << testing::PrintToString(third);
  ASSERT_EQ(write(master, "\x1b[A", 3), 3);
  ASSERT_EQ(write(down[1], "g", 1), 1);

  EXPECT_EQ(await(up[0]), 72) << "Up arrow read from the terminal";
  const std::string last = read_to_mark(master);
  EXPECT_NE(last.find("\x1b[?1006l\x1b[?1002l"), std::string::npos) << "mouse reports left on";
  EXPECT_NE(last.find("\x1b[?1049l"), std::string::npos) << "the shell's screen not put back";
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "13: terminal modes not put back; " << status;
  close(master);
  for (int fd : {up[0], down[1]}) close(fd);
}

// A terminal type the program cannot drive is refused with one reason, whether terminfo
// does not know it or knows it as one without cursor addressing; the modes stay as they were.
TEST(CursesTerminal, TerminalWithoutCursorAddressingIsRefusedLikeAnUnknownType) {
  for (const char* type : {"dumb", "no-such-terminal-type"}) {
    SCOPED_TRACE(type);
    int up[2];
    ASSERT_EQ(pipe(up), 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("TERM", type, 1);
      termios before{}, after{};
      tcgetattr(STDIN_FILENO, &before);
      host::CursesTerminal term;
      std::string why;
      const bool taken = term.take(why);
      tcgetattr(STDIN_FILENO, &after);
      const bool same = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag;
      const std::string report = std::string(taken ? "taken" : same ? "same" : "changed") + ":" + why;
      if (write(up[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(1);
      _exit(0);
    }
    close(up[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(up[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    read_to_end(master);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(report, std::string("same:cannot drive a terminal of type '") + type + "'");
    close(master);
    close(up[0]);
  }
}

}  // namespace
