// The device link over a pseudo-terminal pair made here: the test holds the master, the
// link opens the slave by its path, as it opens a syxbox-sim line.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/link_factory.h"
#include "host/device_link.h"
#include "rig/messages.h"
#include "rig/rig.h"

namespace {

struct PtyPair {
  int master = -1;
  std::string slave;
  PtyPair() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::ptsname(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() { close_master(); }
  void close_master() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  // At least `want` bytes, however late the pseudo-terminal hands them over (the deadline is
  // for a link that never sends them), then whatever follows before a quiet spell.
  std::vector<uint8_t> read_all(size_t want = 0) {
    std::vector<uint8_t> got;
    uint8_t buf[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) {
        if (got.size() < want && std::chrono::steady_clock::now() < deadline) continue;
        break;
      }
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
};

std::vector<uint8_t> every_byte_value() {
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  return all;
}

// Reads until `want` bytes came or the line stays quiet a while.
std::vector<uint8_t> receive_until(host::DeviceLink& link, size_t want) {
  std::vector<uint8_t> got;
  while (got.size() < want) {
    pollfd p{link.wait_fd(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    link.receive(0, got);
  }
  return got;
}

TEST(DeviceLink, EveryByteValuePassesUntranslatedBothWays) {
  PtyPair pty;
  ASSERT_FALSE(pty.slave.empty());
  host::DeviceLink link(pty.slave);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  EXPECT_GE(link.wait_fd(), 0);

  const auto all = every_byte_value();
  uint64_t t = 0;
  for (uint8_t b : all) link.send(b, t += 320);
  EXPECT_EQ(pty.read_all(all.size()), all);  // no CR/LF mapping, no 8th-bit strip, no flow control bytes eaten

  ASSERT_EQ(::write(pty.master, all.data(), all.size()), 256);
  EXPECT_EQ(receive_until(link, all.size()), all);  // no echo, no line editing, no signals
  EXPECT_EQ(link.take_failure(), "");
}

TEST(DeviceLink, OtherEndClosingGivesSilentLineAndOneFailure) {
  PtyPair pty;
  host::DeviceLink link(pty.slave);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  pty.close_master();

  std::vector<uint8_t> got;
  link.receive(1000, got);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(link.lost());
  const std::string failure = link.take_failure();
  EXPECT_EQ(failure.rfind("MIDI link lost: " + pty.slave + ": ", 0), 0u) << failure;
  EXPECT_EQ(link.take_failure(), "");  // told once
  EXPECT_EQ(link.wait_fd(), -1);       // nothing left to wake the machine in a loop

  link.send(0xF0, 2000);  // the silent line takes bytes without complaint
  link.receive(3000, got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(link.take_failure(), "");
}

TEST(DeviceLink, SendToClosedOtherEndIsALossNotACrash) {
  PtyPair pty;
  host::DeviceLink link(pty.slave);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  pty.close_master();
  link.send(0x90, 0);
  EXPECT_TRUE(link.lost());
  EXPECT_NE(link.take_failure(), "");
}

TEST(DeviceLink, FullLineHoldsBytesInsteadOfBlocking) {
  PtyPair pty;
  host::DeviceLink link(pty.slave);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  // Nobody reads the master: the line fills up; send must come back every time.
  std::vector<uint8_t> sent, sent_back_none;
  EXPECT_EQ(link.next_event_us(), machine::kNever);
  for (int i = 0; i < 200000 && link.dropped() == 0; ++i) {
    const uint8_t b = static_cast<uint8_t>(i & 0x7F);
    link.send(b, 0);
    sent.push_back(b);
  }
  EXPECT_GT(link.dropped(), 0u);  // the outgoing buffer is bounded
  EXPECT_FALSE(link.lost());
  link.receive(5000, sent_back_none);
  EXPECT_EQ(link.next_event_us(), 5000 + host::DeviceLink::kRetryUs);  // held bytes are retried soon
  // Once the other side reads, what was held goes out, in order.
  sent.resize(sent.size() - link.dropped());
  std::vector<uint8_t> got, scratch;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (got.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
    auto part = pty.read_all();
    got.insert(got.end(), part.begin(), part.end());
    link.receive(0, scratch);
  }
  const auto rest = pty.read_all();
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  EXPECT_EQ(link.next_event_us(), machine::kNever);  // nothing held: sleep until input
}

// A cable pulled and plugged in again: the link's path is a name that leads to one line,
// then to none, then to a new line.
struct Replug {
  char dir[32] = "/tmp/syxbox_replug_XXXXXX";
  std::string path;
  std::unique_ptr<PtyPair> line = std::make_unique<PtyPair>();
  Replug() {
    if (::mkdtemp(dir)) path = std::string(dir) + "/midi";
    plug();
  }
  ~Replug() {
    ::unlink(path.c_str());
    ::rmdir(dir);
  }
  void plug() {
    ::unlink(path.c_str());
    (void)!::symlink(line->slave.c_str(), path.c_str());
  }
  void pull() {
    line->close_master();
    ::unlink(path.c_str());
  }
  void plug_new() {
    line = std::make_unique<PtyPair>();
    plug();
  }
};

constexpr uint64_t kSecond = 1000000;

TEST(DeviceLinkReplug, LostLineIsLookedForOnceASecondAndToldWhenBack) {
  Replug cable;
  host::DeviceLink link(cable.path);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  cable.pull();
  std::vector<uint8_t> got;
  link.receive(10 * kSecond, got);
  ASSERT_TRUE(link.lost());
  EXPECT_EQ(link.take_failure().rfind("MIDI link lost: " + cable.path, 0), 0u);
  EXPECT_EQ(link.next_event_us(), 11 * kSecond);  // a real clock wakes for the next look

  cable.plug_new();
  link.receive(11 * kSecond - 1, got);  // not yet a second
  EXPECT_TRUE(link.lost());
  link.receive(11 * kSecond, got);
  EXPECT_FALSE(link.lost());
  EXPECT_EQ(link.take_failure(), "MIDI link back: " + cable.path);
  EXPECT_EQ(link.take_failure(), "");
  EXPECT_EQ(link.next_event_us(), machine::kNever);

  const std::vector<uint8_t> note{0x90, 0x3C, 0x7F};
  for (uint8_t b : note) link.send(b, 12 * kSecond);
  EXPECT_EQ(cable.line->read_all(note.size()), note);
  ASSERT_EQ(::write(cable.line->master, note.data(), note.size()), 3);
  EXPECT_EQ(receive_until(link, 3), note);
}

TEST(DeviceLinkReplug, NewMessageLooksAtOnceAndGoesWhole) {
  Replug cable;
  host::DeviceLink link(cable.path);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  cable.pull();
  std::vector<uint8_t> got;
  link.receive(5 * kSecond, got);
  ASSERT_TRUE(link.lost());
  (void)link.take_failure();
  cable.plug_new();
  // An operation starting a tenth of a second later does not wait for the next look.
  for (uint8_t b : msg::kRq1) link.send(b, 5 * kSecond + 100000);
  EXPECT_FALSE(link.lost());
  EXPECT_EQ(link.take_failure(), "MIDI link back: " + cable.path);
  EXPECT_EQ(cable.line->read_all(msg::kRq1.size()), msg::kRq1);
}

TEST(DeviceLinkReplug, BackInTheMiddleOfAMessageSendsNoneOfItsRest) {
  Replug cable;
  host::DeviceLink link(cable.path);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  cable.pull();
  std::vector<uint8_t> got;
  link.receive(kSecond, got);
  ASSERT_TRUE(link.lost());
  cable.plug_new();
  // Data bytes of a message begun while lost: no look at the line for them.
  link.send(0x41, kSecond + 10);
  EXPECT_TRUE(link.lost());
  link.receive(2 * kSecond, got);  // the once-a-second look finds it
  ASSERT_FALSE(link.lost());
  const std::vector<uint8_t> rest{0x10, 0x20, 0x30, 0xF7};
  const std::vector<uint8_t> next{0xC0, 0x05};
  for (uint8_t b : rest) link.send(b, 2 * kSecond);
  for (uint8_t b : next) link.send(b, 2 * kSecond);
  EXPECT_EQ(cable.line->read_all(next.size()), next);  // no loose data or lone F7 before a whole message
}

TEST(DeviceLinkReplug, PathStillMissingStaysLostAndSilent) {
  Replug cable;
  host::DeviceLink link(cable.path);
  std::string error;
  ASSERT_TRUE(link.open(error)) << error;
  cable.pull();
  std::vector<uint8_t> got;
  for (uint64_t t = 1; t <= 5; ++t) {
    link.receive(t * kSecond, got);
    link.send(0x90, t * kSecond + 1);
  }
  EXPECT_TRUE(link.lost());
  EXPECT_NE(link.take_failure(), "");  // the loss, once
  EXPECT_EQ(link.take_failure(), "");
  EXPECT_TRUE(got.empty());
}

struct OpenFailCase {
  const char* argument;
  const char* error_part;
};

TEST(DeviceLink, OpenFailsWithAClearReason) {
  char dir[] = "/tmp/syxbox_links_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/bank.d50";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
  const OpenFailCase cases[] = {
      {"/dev/snd/midiC9D9", "no such device"},
      {"hw:9,9", "/dev/snd/midiC9D9: no such device"},
      {"hw:", "not a device name"},
      {"hw:1,x", "are numbers"},
      {"hw:NoSuchCard,0", "no sound card \"NoSuchCard\""},
  };
  for (const auto& c : cases) {
    host::DeviceLink link(c.argument);
    std::string error;
    EXPECT_FALSE(link.open(error)) << c.argument;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.argument << ": " << error;
    EXPECT_EQ(link.wait_fd(), -1);
  }
  host::DeviceLink regular(file);
  std::string error;
  EXPECT_FALSE(regular.open(error));  // a bank file given by mistake is not written to
  EXPECT_NE(error.find("not a MIDI device"), std::string::npos) << error;
  ::unlink(file.c_str());
  ::rmdir(dir);
}

struct ResolveCase {
  const char* argument;
  const char* path;
  int card, device, subdevice;
};

TEST(DevicePathResolve, HwNamesMapToTheirRawMidiNode) {
  char dir[] = "/tmp/syxbox_links_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string proc = dir;
  ASSERT_EQ(::symlink("card2", (proc + "/UM1").c_str()), 0);
  const ResolveCase cases[] = {
      {"hw:1,0", "/dev/snd/midiC1D0", 1, 0, -1},    {"hw:1", "/dev/snd/midiC1D0", 1, 0, -1},
      {"hw:1,0,0", "/dev/snd/midiC1D0", 1, 0, 0},   {"hw:12,3,1", "/dev/snd/midiC12D3", 12, 3, 1},
      {"hw:UM1,0", "/dev/snd/midiC2D0", 2, 0, -1},  {"hw:CARD=UM1,DEV=1", "/dev/snd/midiC2D1", 2, 1, -1},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", -1, -1, -1}, {"/dev/midi1", "/dev/midi1", -1, -1, -1},
  };
  for (const auto& c : cases) {
    host::DevicePath p;
    std::string error;
    ASSERT_TRUE(host::resolve_device_path(c.argument, p, error, "/dev/snd", proc)) << c.argument << ": " << error;
    EXPECT_EQ(p.path, c.path) << c.argument;
    EXPECT_EQ(p.card, c.card) << c.argument;
    EXPECT_EQ(p.device, c.device) << c.argument;
    EXPECT_EQ(p.subdevice, c.subdevice) << c.argument;
  }
  ::unlink((proc + "/UM1").c_str());
  ::rmdir(dir);
}

struct FactoryCase {
  const char* argument;
  bool opens;
  const char* error_part;
};

TEST(MidiLinkFactory, EachFormOpensItsLinkOrSaysWhyNot) {
  PtyPair pty;
  const FactoryCase cases[] = {
      {"sim", true, ""},
      {pty.slave.c_str(), true, ""},
      {"/dev/snd/midiC7D0", false, "no such device"},
      {"hw:7,0", false, "/dev/snd/midiC7D0"},
      {"rtmidi:NoSuchSynthesizerPort", false, "no MIDI port whose name contains"},
      {"", false, "no MIDI port given"},
  };
  rig::VirtualClock clock;
  for (const auto& c : cases) {
    std::string error;
    auto link = host::open_midi_link(c.argument, clock, error);
    EXPECT_EQ(link != nullptr, c.opens) << c.argument << ": " << error;
    if (c.opens) {
      EXPECT_EQ(error, "") << c.argument;
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.argument << ": " << error;
    }
  }
}

}  // namespace
