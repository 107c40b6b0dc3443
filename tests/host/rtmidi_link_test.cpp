// The RtMidi link: the splitter that turns the card's byte stream into the whole messages
// RtMidi sends, the inbox between RtMidi's thread and the machine, and opening where no
// MIDI system runs.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/rtmidi_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> split(const Bytes& stream, uint64_t* dropped = nullptr) {
  host::MessageSplitter f;
  std::vector<Bytes> messages;
  Bytes m;
  for (uint8_t b : stream)
    if (f.push(b, m)) messages.push_back(m);
  if (dropped) *dropped = f.dropped();
  return messages;
}

struct FrameCase {
  const char* name;
  Bytes stream;
  std::vector<Bytes> messages;
  uint64_t dropped;
};

TEST(MessageSplitter, CutsTheStreamIntoWholeMessages) {
  const FrameCase cases[] = {
      {"note on", {0x90, 0x3C, 0x7F}, {{0x90, 0x3C, 0x7F}}, 0},
      {"program change has one data byte", {0xC0, 0x05, 0xC0, 0x06}, {{0xC0, 0x05}, {0xC0, 0x06}}, 0},
      {"channel pressure has one data byte", {0xD3, 0x40}, {{0xD3, 0x40}}, 0},
      {"pitch bend has two", {0xE0, 0x00, 0x40}, {{0xE0, 0x00, 0x40}}, 0},
      {"running status repeats the status",
       {0x90, 0x3C, 0x7F, 0x3C, 0x00, 0x40, 0x10},
       {{0x90, 0x3C, 0x7F}, {0x90, 0x3C, 0x00}, {0x90, 0x40, 0x10}},
       0},
      {"running status for one-byte messages", {0xC1, 0x01, 0x02}, {{0xC1, 0x01}, {0xC1, 0x02}}, 0},
      {"lone status before another status carries nothing", {0xB0, 0x90, 0x3C, 0x7F}, {{0x90, 0x3C, 0x7F}}, 1},
      {"lone statuses in a row", {0xB0, 0xB0, 0xB0, 0x7B, 0x00}, {{0xB0, 0x7B, 0x00}}, 2},
      {"unfinished message cut by a status", {0x90, 0x3C, 0x80, 0x3C, 0x40}, {{0x80, 0x3C, 0x40}}, 2},
      {"data with no status", {0x3C, 0x7F, 0x90, 0x3C, 0x7F}, {{0x90, 0x3C, 0x7F}}, 2},
      {"sysex whole up to F7", {0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7}, {{0xF0, 0x41, 0x00, 0x14, 0x43, 0xF7}}, 0},
      {"sysex ends running status",
       {0x90, 0x3C, 0x7F, 0xF0, 0x7E, 0xF7, 0x3C, 0x00},
       {{0x90, 0x3C, 0x7F}, {0xF0, 0x7E, 0xF7}},
       2},
      {"real-time inside sysex goes alone, sysex intact",
       {0xF0, 0x41, 0xF8, 0x00, 0xFE, 0x14, 0xF7},
       {{0xF8}, {0xFE}, {0xF0, 0x41, 0x00, 0x14, 0xF7}},
       0},
      {"real-time inside a channel message", {0x90, 0x3C, 0xF8, 0x7F}, {{0xF8}, {0x90, 0x3C, 0x7F}}, 0},
      {"real-time keeps running status",
       {0x90, 0x3C, 0x7F, 0xFE, 0x3C, 0x00},
       {{0x90, 0x3C, 0x7F}, {0xFE}, {0x90, 0x3C, 0x00}},
       0},
      {"sysex cut short by a status is dropped", {0xF0, 0x41, 0x00, 0x90, 0x3C, 0x7F}, {{0x90, 0x3C, 0x7F}}, 3},
      {"sysex restarted by F0 drops the first", {0xF0, 0x41, 0xF0, 0x42, 0xF7}, {{0xF0, 0x42, 0xF7}}, 2},
      {"stray F7", {0xF7, 0xC0, 0x01}, {{0xC0, 0x01}}, 1},
      {"system common with data, no running status after",
       {0xF2, 0x10, 0x20, 0x30, 0xF1, 0x05, 0xF6},
       {{0xF2, 0x10, 0x20}, {0xF1, 0x05}, {0xF6}},
       1},
      {"undefined bytes", {0xF4, 0xF5, 0xF9, 0xFD, 0xFF}, {{0xFF}}, 4},
  };
  for (const auto& c : cases) {
    uint64_t dropped = 0;
    EXPECT_EQ(split(c.stream, &dropped), c.messages) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
}

TEST(MessageSplitter, BankPacketsGoOneMessageAtATimeNeverAsOneBlock) {
  // Two DAT-sized packets fed byte by byte, as the card paces them: the first must be out
  // the moment its F7 goes, before a byte of the second.
  Bytes packet{0xF0, 0x41, 0x00, 0x14, 0x42, 0x02, 0x00, 0x00};
  for (int i = 0; i < 256; ++i) packet.push_back(static_cast<uint8_t>(i & 0x7F));
  packet.push_back(0x11);
  packet.push_back(0xF7);
  host::MessageSplitter f;
  Bytes m;
  int completed = 0;
  for (int copy = 0; copy < 2; ++copy) {
    for (size_t i = 0; i < packet.size(); ++i) {
      const bool done = f.push(packet[i], m);
      EXPECT_EQ(done, i + 1 == packet.size()) << "copy " << copy << " byte " << i;
      if (done) {
        EXPECT_EQ(m, packet);
        ++completed;
      }
    }
  }
  EXPECT_EQ(completed, 2);
}

TEST(MessageSplitter, OverlongSysexIsDroppedNotGrownWithoutBound) {
  host::MessageSplitter f;
  Bytes m;
  EXPECT_FALSE(f.push(0xF0, m));
  for (size_t i = 0; i < host::MessageSplitter::kSysexLimit + 10; ++i) EXPECT_FALSE(f.push(0x01, m));
  EXPECT_FALSE(f.push(0xF7, m));
  EXPECT_GT(f.dropped(), host::MessageSplitter::kSysexLimit);
  EXPECT_FALSE(f.push(0xC0, m));  // the splitter goes on working
  EXPECT_TRUE(f.push(0x01, m));
  EXPECT_EQ(m, (Bytes{0xC0, 0x01}));
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(RtMidiInbox, BytesFromAnotherThreadArriveInOrderAndWakeThePoll) {
  host::ThreadInbox inbox;
  ASSERT_GE(inbox.fd(), 0);
  EXPECT_FALSE(readable(inbox.fd()));
  Bytes sent;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) {
      const uint8_t b[2] = {static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>((i >> 7) & 0x7F)};
      inbox.put(b, 2);
    }
  });
  producer.join();
  for (int i = 0; i < 1000; ++i) {
    sent.push_back(static_cast<uint8_t>(i & 0x7F));
    sent.push_back(static_cast<uint8_t>((i >> 7) & 0x7F));
  }
  EXPECT_TRUE(readable(inbox.fd()));
  Bytes got;
  inbox.take(got);
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(readable(inbox.fd()));  // drained: the machine may sleep again
}

TEST(RtMidiInbox, FirstFailureIsToldOnce) {
  host::ThreadInbox inbox;
  inbox.put_failure("MIDI link lost: rtmidi:X: first");
  inbox.put_failure("MIDI link lost: rtmidi:X: second");
  EXPECT_TRUE(inbox.failed());
  EXPECT_TRUE(readable(inbox.fd()));
  EXPECT_EQ(inbox.take_failure(), "MIDI link lost: rtmidi:X: first");
  EXPECT_EQ(inbox.take_failure(), "");
}

TEST(RtMidiPortName, MatchesAnyPartIgnoringCase) {
  EXPECT_TRUE(host::port_name_matches("UM-ONE:UM-ONE MIDI 1 20:0", "um-one"));
  EXPECT_TRUE(host::port_name_matches("UM-ONE:UM-ONE MIDI 1 20:0", "MIDI 1"));
  EXPECT_FALSE(host::port_name_matches("Midi Through:Midi Through Port-0 14:0", "UM"));
  EXPECT_FALSE(host::port_name_matches("anything", ""));
}

// A device's input and output must come out as one key, and two devices as two.
TEST(RtMidiPortName, InputAndOutputOfOneDeviceShareAKey) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"UM-ONE:UM-ONE MIDI 1 20:0", "UM-ONE:UM-ONE MIDI 1"},  // ALSA: numbers go
      {"UM-ONE:UM-ONE MIDI 1 128:15", "UM-ONE:UM-ONE MIDI 1"},
      {"syxbox-sim:D-50", "syxbox-sim:D-50"},     // JACK: the first client
      {"syxbox-sim-01:D-50", "syxbox-sim:D-50"},  // and its second
      {"synth:midi out", "synth:midi"},           // a last word in or out
      {"synth-02:midi_in", "synth:midi"},
      {"synth:MIDI Input", "synth:MIDI"},
      {"system:midi_capture_1", "system:midi_capture_1"},  // nothing to take off
      {"synth:in", "synth:in"},                            // a port named only "in" keeps it
      {"Synth 2a:0", "Synth 2a:0"},                        // not ALSA's numbers
      {"Synth 20:0x", "Synth 20:0x"},
      {"a-1:x", "a-1:x"},  // one digit is no JACK suffix
      {"lonely", "lonely"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::rtmidi_device_key(c.name), c.key) << c.name;
  EXPECT_TRUE(host::port_wanted("syxbox-sim-01:D-50", "syxbox-sim:D-50"));  // by its device
  EXPECT_TRUE(host::port_wanted("syxbox-sim-01:D-50", "d-50"));
  EXPECT_FALSE(host::port_wanted("syxbox-sim-01:D-50", "D-550"));
}

TEST(RtMidiTarget, PrefixChoosesTheBackEnd) {
  const struct {
    const char* text;
    const char* api;
    const char* name;
  } cases[] = {
      {"UM-ONE", "", "UM-ONE"}, {"alsa:UM-ONE", "alsa", "UM-ONE"}, {"JACK:syxbox-sim:D-50", "jack", "syxbox-sim:D-50"},
      {"jack:", "jack", ""},    {"jackson", "", "jackson"},        {"syxbox-sim:D-50", "", "syxbox-sim:D-50"},
  };
  for (const auto& c : cases) {
    const host::RtMidiTarget t = host::parse_rtmidi_target(c.text);
    EXPECT_EQ(t.api, c.api) << c.text;
    EXPECT_EQ(t.name, c.name) << c.text;
  }
}

// Runs `body` with standard error sent to a file, and gives back what reached it.
template <class Body>
std::string stderr_of(Body body) {
  char path[] = "/tmp/syxbox_links_stderr_XXXXXX";
  const int file = ::mkstemp(path);
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(file, 2);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  char buf[4096];
  ::lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(file, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(file);
  ::unlink(path);
  return text;
}

bool sequencer_here() { return ::access("/dev/snd/seq", F_OK) == 0; }

TEST(RtMidiLinkOpen, NoPortFailsCleanlyWithoutWritingToStderr) {
  host::RtMidiLink link("NoSuchSynthesizerPort");
  std::string error;
  bool opened = true;
  const std::string written = stderr_of([&] { opened = link.open(error); });
  EXPECT_FALSE(opened);
  EXPECT_EQ(written, "");  // alsa-lib and RtMidi would smear the screen
  EXPECT_NE(error.find("no MIDI port whose name contains \"NoSuchSynthesizerPort\""), std::string::npos) << error;
  EXPECT_EQ(link.take_failure(), "");
  // A link that never opened is a silent line, not a crash.
  link.send(0x90, 0);
  Bytes got;
  link.receive(0, got);
  EXPECT_TRUE(got.empty());
}

TEST(RtMidiLinkOpen, EmptyNameIsRefused) {
  for (const char* name : {"", "jack:", "alsa:"}) {
    host::RtMidiLink link(name);
    std::string error;
    EXPECT_FALSE(link.open(error)) << name;
    EXPECT_NE(error.find("part of a port name"), std::string::npos) << name << ": " << error;
  }
}

TEST(RtMidiPorts, ListingWritesNothingToStderr) {
  std::string error;
  std::vector<host::RtMidiPortNames> apis;
  EXPECT_EQ(stderr_of([&] { apis = host::rtmidi_ports(error); }), "");
  if (!sequencer_here()) {
    for (const auto& api : apis) EXPECT_NE(api.api, "alsa");
    EXPECT_NE(error.find("no ALSA sequencer"), std::string::npos) << error;
    EXPECT_EQ(error.find("MidiInAlsa"), std::string::npos) << "the library's own line: " << error;
  }
}

}  // namespace
