#include "host/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cp437.h"
#include "host/input_decoder.h"
#include "host/screen_image.h"
#include "host/signals.h"

// The one place that speaks curses. Functions, not macros: names like move stay free.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace host {
namespace {

// Button-event tracking (presses, releases, drags) with SGR coordinates.
constexpr char kMouseOn[] = "\033[?1002h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l";

// PC colour order to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void write_all(const char* s, size_t n) {
  while (n > 0) {
    const ssize_t done = write(STDOUT_FILENO, s, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    s += done;
    n -= static_cast<size_t>(done);
  }
}

bool codeset_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
}

// The box lines need Unicode. With no locale chosen at all, today's terminals speak UTF-8;
// a locale of another character set gets ASCII look-alikes.
bool choose_utf8_locale() {
  const char* chosen = setlocale(LC_CTYPE, "");
  if (codeset_is_utf8()) return true;
  if (!chosen || strcmp(chosen, "C") == 0 || strcmp(chosen, "POSIX") == 0)
    return setlocale(LC_CTYPE, "C.UTF-8") != nullptr && codeset_is_utf8();
  return false;
}

// A terminfo string without its padding ($<5>), which only tputs reads.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

struct CursesTerminal::Impl {
  TerminalOptions options;
  bool taken = false;
  SCREEN* screen = nullptr;
  termios saved{};
  bool colour = false;
  bool bright16 = false;
  bool utf8 = true;
  short pair_of[16][8];
  int next_pair = 1;
  ScreenImage shadow{};
  ScreenImage image{};
  bool full_redraw = true;
  int rows = 0, cols = 0;
  bool small = false, small_drawn = false;
  bool resize_event = false;
  int cursor_shown = -1;
  int cursor_col = -1, cursor_row = -1;
  std::string notice;
  InputDecoder decoder;
  std::vector<machine::InputEvent> decoded;
  bool hung_up = false;
  // The machine asks at every keyboard and mouse query, and a look costs system calls:
  // the terminal looks at most once a millisecond, the pace a typist cannot beat.
  static constexpr uint64_t kLookUs = 1000;
  bool looked = false;
  uint64_t last_look_us = 0;

  bool take(std::string& why_not);
  void give_back();
  void read_size();
  void check_resize();
  void present(const uint8_t* cells, const machine::CursorView& cursor, const machine::PointerView& pointer);
  void draw_cell(int index, uint16_t cell);
  void draw_small_notice();
  short pair_for(short fg, short bg);
  void show_cursor(bool visible);
  void poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out);
  void pass_on(std::vector<machine::InputEvent>& out);
  void suspend();
};

bool CursesTerminal::Impl::take(std::string& why_not) {
  if (taken) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why_not = "standard input and output must be a terminal";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    why_not = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why_not = "TERM is not set";
    return false;
  }
  utf8 = choose_utf8_locale();
  const std::string cannot_drive = std::string("cannot drive a terminal of type '") + term + "'";
  screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    why_not = cannot_drive;
    return false;
  }
  set_term(screen);
  // A terminal that cannot place the cursor (dumb, a printer) would show nothing usable.
  if (capability("cup").empty()) {
    endwin();
    delscreen(screen);
    screen = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    why_not = cannot_drive;
    return false;
  }
  // Raw, so that every key reaches the program; the terminal's own interrupt and
  // suspend keys are still honoured, by the decoder.
  decoder.set_signal_keys(saved.c_cc[VINTR], saved.c_cc[VSUSP]);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  set_escdelay(25);
  colour = !options.mono && has_colors() && start_color() == OK;
  bright16 = colour && COLORS >= 16;
  for (auto& row : pair_of)
    for (short& p : row) p = -1;
  next_pair = 1;
  cursor_shown = -1;
  show_cursor(false);
  std::string reset = std::string("\030") + kMouseOff;  // CAN: ends a sequence cut off mid-way
  reset += capability("sgr0") + capability("cnorm") + capability("rmcup");
  arm_terminal_restore(reset, saved, STDIN_FILENO);
  werase(stdscr);
  wrefresh(stdscr);
  if (options.mouse) {
    fflush(stdout);
    write_all(kMouseOn, sizeof kMouseOn - 1);
  }
  taken = true;
  hung_up = false;
  read_size();
  return true;
}

void CursesTerminal::Impl::give_back() {
  if (!taken) return;
  taken = false;
  fflush(stdout);
  if (options.mouse && !hung_up) write_all(kMouseOff, sizeof kMouseOff - 1);
  curs_set(1);
  endwin();
  delscreen(screen);
  screen = nullptr;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  disarm_terminal_restore();
}

void CursesTerminal::Impl::read_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
  rows = LINES;
  cols = COLS;
  small = rows < kImageRows || cols < kImageCols;
  small_drawn = false;
  full_redraw = true;
  werase(stdscr);
  clearok(curscr, TRUE);
}

void CursesTerminal::Impl::check_resize() {
  if (!take_resize_flag()) return;
  read_size();
  resize_event = true;
}

void CursesTerminal::Impl::show_cursor(bool visible) {
  const int want = visible ? 1 : 0;
  if (cursor_shown == want) return;
  curs_set(want);
  leaveok(stdscr, visible ? FALSE : TRUE);
  cursor_shown = want;
}

short CursesTerminal::Impl::pair_for(short fg, short bg) {
  if (fg == COLOR_WHITE && bg == COLOR_BLACK) return 0;  // pair 0 is white on black
  short& p = pair_of[fg][bg];
  if (p >= 0) return p;
  if (next_pair < COLOR_PAIRS && next_pair < 32767) {
    init_pair(static_cast<short>(next_pair), fg, bg);
    p = static_cast<short>(next_pair++);
    return p;
  }
  // No pair left: a wrong foreground on the right background keeps the layout readable.
  for (const auto& row : pair_of)
    if (row[bg] > 0) return row[bg];
  return 0;
}

void CursesTerminal::Impl::draw_cell(int index, uint16_t cell) {
  uint8_t ch = cell & 0xFF;
  const uint8_t attr = static_cast<uint8_t>(cell >> 8);
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colour) {
    const int fg = attr & 0x0F;
    const short curses_fg = static_cast<short>(kCursesColour[fg & 7] + (bright16 && (fg & 8) ? 8 : 0));
    if (!bright16 && (fg & 8)) attrs |= A_BOLD;
    pair = pair_for(curses_fg, kCursesColour[(attr >> 4) & 7]);
  } else {
    const MonoLook look = mono_look(attr);
    if (look.reverse) attrs |= A_REVERSE;
    if (look.bold) attrs |= A_BOLD;
    if (look.underline) attrs |= A_UNDERLINE;
    if (look.blank) ch = ' ';
  }
  if (attr & 0x80) attrs |= A_BLINK;
  wchar_t text[2] = {utf8 ? static_cast<wchar_t>(cp437_to_unicode(ch)) : static_cast<wchar_t>(cp437_to_ascii(ch)), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvwadd_wchnstr(stdscr, index / kImageCols, index % kImageCols, &cc, 1);
}

void CursesTerminal::Impl::draw_small_notice() {
  werase(stdscr);
  const std::vector<std::string> lines = small_terminal_lines(cols, rows);
  const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  for (size_t k = 0; k < lines.size() && top + static_cast<int>(k) < rows; ++k) {
    const int left = std::max(0, (cols - static_cast<int>(lines[k].size())) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(k), left, lines[k].c_str(), cols - left);
  }
  show_cursor(false);
  wrefresh(stdscr);
  small_drawn = true;
}

void CursesTerminal::Impl::present(const uint8_t* cells, const machine::CursorView& cursor,
                                   const machine::PointerView& pointer) {
  if (!taken) return;
  check_resize();
  if (small) {
    if (!small_drawn) draw_small_notice();
    return;
  }
  compose_screen(cells, pointer, notice, image);
  bool changed = false;
  for (size_t i = 0; i < image.size(); ++i) {
    if (!full_redraw && image[i] == shadow[i]) continue;
    draw_cell(static_cast<int>(i), image[i]);
    shadow[i] = image[i];
    changed = true;
  }
  full_redraw = false;
  const bool visible =
      cursor.visible && cursor.col >= 0 && cursor.col < kImageCols && cursor.row >= 0 && cursor.row < kImageRows;
  if ((cursor_shown == 1) != visible) changed = true;
  show_cursor(visible);
  if (visible && (changed || cursor.col != cursor_col || cursor.row != cursor_row)) {
    wmove(stdscr, cursor.row, cursor.col);
    cursor_col = cursor.col;
    cursor_row = cursor.row;
    changed = true;
  }
  if (changed) wrefresh(stdscr);
}

// Gives the terminal back (mouse reports off, the shell's screen and modes), stops until
// continued, and takes it again: the whole screen is drawn afresh at the next present.
void CursesTerminal::Impl::suspend() {
  give_back();
  stop_for_suspend();
  take_continue_flag();
  std::string why_not;
  if (!take(why_not)) {
    hung_up = true;  // no terminal to come back to: stop as for a hang-up
    request_stop(SIGHUP);
  }
}

// What the decoder made of the bytes: the interrupt and suspend keys acted on here, keys
// and presses dropped while the too-small notice hides the screen.
void CursesTerminal::Impl::pass_on(std::vector<machine::InputEvent>& out) {
  for (const machine::InputEvent& e : decoded) {
    if (e.kind == machine::InputEvent::Kind::Interrupt) {
      request_stop(SIGINT);
    } else if (e.kind == machine::InputEvent::Kind::Suspend) {
      suspend();
    } else if (small && (e.kind == machine::InputEvent::Kind::Key ||
                         (e.kind == machine::InputEvent::Kind::Mouse && e.buttons != 0))) {
      continue;  // a release still goes through, so no button stays down
    } else {
      out.push_back(e);
    }
  }
  decoded.clear();
}

void CursesTerminal::Impl::poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) {
  if (!taken) return;
  if (looked && now_us >= last_look_us && now_us - last_look_us < kLookUs) return;
  looked = true;
  last_look_us = now_us;
  if (take_suspend_request()) suspend();
  if (!taken) return;
  if (take_continue_flag()) read_size();  // stopped from outside: the shell drew over us
  check_resize();
  if (resize_event) {
    machine::InputEvent e;
    e.kind = machine::InputEvent::Kind::Resize;
    out.push_back(e);
    resize_event = false;
  }
  for (int round = 0; round < 16 && !hung_up; ++round) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    uint8_t buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      decoder.feed(buf, static_cast<size_t>(n), now_us, decoded);
      pass_on(out);
      if (!taken) return;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    // The terminal has gone: the program is stopped as for a hang-up.
    hung_up = true;
    request_stop(SIGHUP);
  }
  decoder.flush_timeout(now_us, decoded);
  pass_on(out);
}

CursesTerminal::CursesTerminal(TerminalOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = options; }

CursesTerminal::~CursesTerminal() { impl_->give_back(); }

bool CursesTerminal::take(std::string& why_not) { return impl_->take(why_not); }
void CursesTerminal::give_back() { impl_->give_back(); }
bool CursesTerminal::taken() const { return impl_->taken; }
bool CursesTerminal::has_colours() const { return impl_->taken ? impl_->colour : !impl_->options.mono; }
void CursesTerminal::present(const uint8_t* cells, const machine::CursorView& cursor,
                             const machine::PointerView& pointer) {
  impl_->present(cells, cursor, pointer);
}
void CursesTerminal::poll_input(uint64_t now_us, std::vector<machine::InputEvent>& out) {
  impl_->poll_input(now_us, out);
}
void CursesTerminal::set_notice(const std::string& text) { impl_->notice = text; }
int CursesTerminal::wait_fd() const { return impl_->taken && !impl_->hung_up ? STDIN_FILENO : -1; }
uint64_t CursesTerminal::next_event_us() const { return impl_->taken ? impl_->decoder.deadline_us() : machine::kNever; }

}  // namespace host
