// The terminal's bytes as PC keys and mouse-driver events.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/input_decoder.h"

namespace {

using host::InputDecoder;
using machine::InputEvent;

// Events written compactly: "k13" a key by ascii, "x72" an extended key by scan code,
// "m8,16,1" a mouse event (x, y, buttons).
std::string describe(const std::vector<InputEvent>& events) {
  std::string s;
  for (const auto& e : events) {
    if (!s.empty()) s += ' ';
    char item[48];
    if (e.kind == InputEvent::Kind::Mouse) std::snprintf(item, sizeof item, "m%d,%d,%d", e.x, e.y, e.buttons);
    else if (e.kind == InputEvent::Kind::Interrupt) std::snprintf(item, sizeof item, "INT");
    else if (e.kind == InputEvent::Kind::Suspend) std::snprintf(item, sizeof item, "SUSP");
    else if (e.ascii == 0) std::snprintf(item, sizeof item, "x%d", e.scan);
    else std::snprintf(item, sizeof item, "k%d", e.ascii);
    s += item;
  }
  return s;
}

std::string decode(InputDecoder& d, const std::string& bytes, uint64_t now_us = 1000) {
  std::vector<InputEvent> out;
  d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_us, out);
  return describe(out);
}

std::string decode_all(const std::string& bytes) {
  InputDecoder d;
  std::string s = decode(d, bytes);
  std::vector<InputEvent> late;
  d.flush_timeout(1000 + InputDecoder::kEscTimeoutUs, late);
  if (!late.empty()) {
    if (!s.empty()) s += ' ';
    s += describe(late);
  }
  return s;
}

struct Case {
  const char* what;
  std::string bytes;
  const char* events;
};

TEST(InputDecoder, KeysAndSequencesBecomePcKeyCodes) {
  const Case cases[] = {
      {"printable", "aZ ~", "k97 k90 k32 k126"},
      {"enter is CR", "\r", "k13"},
      {"backspace as DEL", "\x7f", "k8"},
      {"backspace as BS", "\b", "k8"},
      {"tab", "\t", "k9"},
      {"control byte", "\x01", "k1"},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[D\x1b[C", "x72 x80 x75 x77"},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOD\x1bOC", "x72 x80 x75 x77"},
      {"arrow with ctrl", "\x1b[1;5A", "x72"},
      {"arrow with shift", "\x1b[1;2D", "x75"},
      {"page keys", "\x1b[5~\x1b[6~", "x73 x81"},
      {"home end CSI", "\x1b[H\x1b[F", "x71 x79"},
      {"home end tilde", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "x71 x79 x71 x79"},
      {"insert delete", "\x1b[2~\x1b[3~", "x82 x83"},
      {"F1 SS3", "\x1bOP", "x59"},
      {"F1 tilde", "\x1b[11~", "x59"},
      {"F1 linux console", "\x1b[[A", "x59"},
      {"F1 with modifier", "\x1b[1;2P", "x59"},
      {"F2-F4 SS3", "\x1bOQ\x1bOR\x1bOS", "x60 x61 x62"},
      {"F5 to F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "x63 x64 x65 x66 x67 x68"},
      {"F5 linux console", "\x1b[[E", "x63"},
      {"F11 has no PC code", "\x1b[23~x", "k120"},
      {"unknown sequence dropped whole", "\x1b[99zq", "k113"},
      {"private sequence dropped", "\x1b[?1;2cq", "k113"},
      {"keypad enter", "\x1bOM", "k13"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.events) << c.what;
}

TEST(InputDecoder, BrokenAndCutOffSequencesDoNotEatTheNextKey) {
  const Case cases[] = {
      {"CSI broken by a control byte", "\x1b[1;5\r", "k13"},
      {"CSI broken by ESC", "\x1b[1\x1b[A", "x72"},
      {"SS3 broken", "\x1bO\r", "k13"},
      {"linux F-key form broken", "\x1b[[\ra", "k13 k97"},
      {"bad UTF-8 continuation", "\xe2\x94q", "k113"},
      {"stray continuation byte", "\x80q", "k113"},
      {"overlong UTF-8", "\xe0\x80\xafq", "k113"},
      {"ESC then a letter", "\x1bx", "k27 k120"},
      {"two ESCs", "\x1b\x1b", "k27 k27"},
      {"garbage longer than any sequence", "\x1b[" + std::string(60, '1') + "q",
       "k49 k49 k49 k49 k49 k49 k49 k49 k49 k49 k49 k49 k49 k49 k113"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.events) << c.what;
}

TEST(InputDecoder, LoneEscWaitsForTheTimeoutAndSequencesAcrossReadsStayWhole) {
  InputDecoder d;
  EXPECT_EQ(decode(d, "\x1b", 1000), "");
  EXPECT_EQ(d.deadline_us(), 1000 + InputDecoder::kEscTimeoutUs);
  std::vector<InputEvent> out;
  d.flush_timeout(1000 + InputDecoder::kEscTimeoutUs - 1, out);
  EXPECT_TRUE(out.empty()) << "Esc given before the timeout";
  EXPECT_EQ(decode(d, "[", 2000), "");
  EXPECT_EQ(decode(d, "A", 3000), "x72") << "a sequence split over reads";
  EXPECT_EQ(d.deadline_us(), machine::kNever);

  EXPECT_EQ(decode(d, "\x1b", 10000), "");
  d.flush_timeout(10000 + InputDecoder::kEscTimeoutUs, out);
  EXPECT_EQ(describe(out), "k27");

  // A sequence cut off is dropped at the timeout; what comes later is read on its own.
  EXPECT_EQ(decode(d, "\x1b[1;", 50000), "");
  EXPECT_EQ(decode(d, "5a", 50000 + InputDecoder::kEscTimeoutUs), "k53 k97");

  // A feed after the timeout delivers the held Esc first.
  EXPECT_EQ(decode(d, "\x1b", 100000), "");
  EXPECT_EQ(decode(d, "q", 100000 + InputDecoder::kEscTimeoutUs), "k27 k113");
}

TEST(InputDecoder, Utf8MapsToCodePage437) {
  const Case cases[] = {
      {"box lines", "\xe2\x94\x80\xe2\x94\x82\xe2\x94\x8c", "k196 k179 k218"},
      {"shade", "\xe2\x96\x92", "k177"},
      {"accented letter", "\xc3\xa9", "k130"},
      {"no such character",
       "\xe2\x82\xac"
       "a",
       "k97"},
      {"four-byte character",
       "\xf0\x9f\x8e\xb9"
       "a",
       "k97"},
      {"glyph of a control code is not a control key", "\xe2\x96\xb2", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.events) << c.what;
}

TEST(InputDecoder, MouseReportsTrackTheButtonsAcrossPressDragAndRelease) {
  const Case cases[] = {
      {"SGR left press and release", "\x1b[<0;11;6M\x1b[<0;11;6m", "m80,40,1 m80,40,0"},
      {"SGR right press and release", "\x1b[<2;1;1M\x1b[<2;1;1m", "m0,0,2 m0,0,0"},
      {"SGR middle", "\x1b[<1;2;2M", "m8,8,4"},
      {"SGR drag keeps the button", "\x1b[<0;1;1M\x1b[<32;5;3M\x1b[<0;5;3m", "m0,0,1 m32,16,1 m32,16,0"},
      {"SGR right drag", "\x1b[<2;1;1M\x1b[<34;2;1M", "m0,0,2 m8,0,2"},
      {"both buttons, one released", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<0;1;1m", "m0,0,1 m0,0,3 m0,0,2"},
      {"bottom-right cell", "\x1b[<0;80;25M", "m632,192,1"},
      {"SGR with modifiers", "\x1b[<16;3;3M", "m16,16,1"},
      {"wheel ignored", "\x1b[<64;3;3M\x1b[<65;3;3Mq", "k113"},
      {"X10 press and release",
       std::string("\x1b[M") + char(32) + char(33 + 10) + char(33 + 5) + "\x1b[M" + char(35) + char(33 + 10) +
           char(33 + 5),
       "m80,40,1 m80,40,0"},
      {"X10 right drag",
       std::string("\x1b[M") + char(34) + char(33) + char(33) + "\x1b[M" + char(66) + char(35) + char(33),
       "m0,0,2 m16,0,2"},
      {"X10 wheel ignored", std::string("\x1b[M") + char(96) + char(33) + char(33) + "q", "k113"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.events) << c.what;
}

TEST(InputDecoder, MouseButtonStateCarriesAcrossFeeds) {
  InputDecoder d;
  EXPECT_EQ(decode(d, "\x1b[<0;1;1M"), "m0,0,1");
  EXPECT_EQ(decode(d, "\x1b[<32;9;"), "");
  EXPECT_EQ(decode(d, "9M"), "m64,64,1");
  EXPECT_EQ(d.buttons(), 1);
  EXPECT_EQ(decode(d, "\x1b[<0;9;9m"), "m64,64,0");
}

// In raw mode the terminal's interrupt and suspend keys arrive as bytes; they are the
// terminal's to act on, by whatever bytes its settings give them.
TEST(InputDecoder, InterruptAndSuspendKeysAsTheTerminalSetsThem) {
  struct SignalCase {
    const char* what;
    uint8_t interrupt, suspend;
    std::string bytes;
    const char* events;
  };
  const SignalCase cases[] = {
      {"Ctrl-C and Ctrl-Z by default", 0x03, 0x1A,
       "a\x03"
       "b\x1a",
       "k97 INT k98 SUSP"},
      {"inside a run of keys", 0x03, 0x1A, "\x1b[A\x03\r", "x72 INT k13"},
      {"other bytes chosen", 0x18, 0x19, "\x03\x18\x19\x1a", "k3 INT SUSP k26"},
      {"disabled (0): plain keys", 0, 0, "\x03\x1a", "k3 k26"},
      {"Ctrl-@ stays a key when nothing is disabled", 0x03, 0x1A, std::string("\0", 1), "x3"},
  };
  for (const auto& c : cases) {
    InputDecoder d;
    d.set_signal_keys(c.interrupt, c.suspend);
    EXPECT_EQ(decode(d, c.bytes), c.events) << c.what;
  }
}

}  // namespace
