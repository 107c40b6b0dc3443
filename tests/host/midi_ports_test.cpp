// Finding ports and choosing the default: scans of a made-up /dev and /proc/asound, the
// choice over a table of port sets, and this machine, which has no MIDI at all.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/midi_ports.h"

namespace {

using host::MidiPort;
using Kind = host::MidiPort::Kind;

struct FakeTree {
  std::string root;
  FakeTree() {
    char dir[] = "/tmp/syxbox_links_ports_XXXXXX";
    root = ::mkdtemp(dir);
    ::mkdir((root + "/dev").c_str(), 0755);
    ::mkdir((root + "/dev/snd").c_str(), 0755);
    ::mkdir((root + "/asound").c_str(), 0755);
  }
  ~FakeTree() { std::system(("rm -rf '" + root + "'").c_str()); }
  void file(const std::string& path, const std::string& text = "") {
    const std::string full = root + "/" + path;
    ::mkdir(full.substr(0, full.rfind('/')).c_str(), 0755);
    std::ofstream(full) << text;
  }
  host::MidiPortPlaces places() const { return {root + "/dev", root + "/asound", false}; }
};

TEST(MidiPortScan, RawDevicesListedByCardIdInNumericOrder) {
  FakeTree t;
  t.file("dev/snd/midiC10D0");
  t.file("dev/snd/midiC2D1");
  t.file("dev/snd/controlC2");  // not a MIDI node
  t.file("dev/snd/pcmC2D0p");
  t.file("asound/card2/id", "UM1\n");
  t.file("asound/card2/midi1", "UM-ONE\n\nOutput 0\n");
  t.file("dev/midi00");
  t.file("dev/midi");
  t.file("dev/midifoo");  // not an OSS node name
  const auto scan = host::scan_midi_ports(t.places());
  ASSERT_EQ(scan.ports.size(), 4u);
  EXPECT_EQ(scan.ports[0].argument, "hw:UM1,1");  // by id: stays when other cards come and go
  EXPECT_EQ(scan.ports[0].name, "UM-ONE");
  EXPECT_EQ(scan.ports[0].where, t.root + "/dev/snd/midiC2D1");
  EXPECT_EQ(scan.ports[1].argument, "hw:10,0");  // no /proc entry: by number
  EXPECT_EQ(scan.ports[1].name, "card 10");
  EXPECT_EQ(scan.ports[2].kind, Kind::OssRaw);
  EXPECT_EQ(scan.ports[2].argument, t.root + "/dev/midi");
  EXPECT_EQ(scan.ports[3].argument, t.root + "/dev/midi00");
}

MidiPort port(Kind kind, const char* argument, bool through = false, bool in = true, bool out = true) {
  MidiPort p;
  p.kind = kind;
  p.name = argument;
  p.argument = argument;
  p.through = through;
  p.input = in;
  p.output = out;
  return p;
}

struct DefaultCase {
  const char* name;
  std::vector<MidiPort> ports;
  const char* chosen;  // "" none
};

TEST(MidiPortDefault, OnlyASingleRealCandidateIsTakenUnasked) {
  const DefaultCase cases[] = {
      {"nothing", {}, ""},
      {"one raw device", {port(Kind::AlsaRaw, "hw:UM1,0")}, "hw:UM1,0"},
      {"two raw devices: ask", {port(Kind::AlsaRaw, "hw:1,0"), port(Kind::AlsaRaw, "hw:2,0")}, ""},
      {"through port is no candidate",
       {port(Kind::RtMidi, "rtmidi:Midi Through:Midi Through Port-0", true), port(Kind::RtMidi, "rtmidi:UM-ONE")},
       "rtmidi:UM-ONE"},
      {"only a through port", {port(Kind::RtMidi, "rtmidi:Midi Through", true)}, ""},
      {"raw device and its own sequencer port count once",
       {port(Kind::AlsaRaw, "hw:UM1,0"), port(Kind::RtMidi, "rtmidi:Midi Through", true),
        port(Kind::RtMidi, "rtmidi:UM-ONE:UM-ONE MIDI 1")},
       "hw:UM1,0"},
      {"one-way port cannot talk to a synthesizer", {port(Kind::RtMidi, "rtmidi:Keyboard", false, true, false)}, ""},
      {"two sequencer ports: ask", {port(Kind::RtMidi, "rtmidi:A"), port(Kind::RtMidi, "rtmidi:B")}, ""},
      {"oss node when there is no alsa node",
       {port(Kind::OssRaw, "/dev/midi"), port(Kind::RtMidi, "rtmidi:X")},
       "/dev/midi"},
  };
  for (const auto& c : cases) {
    host::MidiPortScan scan;
    scan.ports = c.ports;
    EXPECT_EQ(host::default_midi_argument(scan), c.chosen) << c.name;
    if (std::string(c.chosen).empty()) {
      const std::string line = host::no_default_port_line(scan);
      EXPECT_NE(line.find("--list-midi"), std::string::npos) << c.name;
      EXPECT_NE(line.find("--midi sim"), std::string::npos) << c.name;
      EXPECT_LE(line.size(), 78u) << c.name;  // one line of the screen, inside a frame
    }
  }
}

TEST(MidiPortListing, GivesTheExactArgumentShellQuoted) {
  host::MidiPortScan scan;
  scan.ports = {port(Kind::AlsaRaw, "hw:UM1,0"), port(Kind::RtMidi, "rtmidi:UM-ONE:UM-ONE MIDI 1"),
                port(Kind::RtMidi, "rtmidi:Midi Through", true), port(Kind::RtMidi, "rtmidi:Keys", false, true, false)};
  const std::string text = host::midi_port_listing(scan);
  EXPECT_NE(text.find("--midi hw:UM1,0 "), std::string::npos) << text;
  EXPECT_NE(text.find("--midi 'rtmidi:UM-ONE:UM-ONE MIDI 1' "), std::string::npos) << text;
  EXPECT_NE(text.find("a through port"), std::string::npos) << text;
  EXPECT_NE(text.find("input only"), std::string::npos) << text;
  EXPECT_EQ(host::shell_quoted("rtmidi:it's"), "'rtmidi:it'\\''s'");
}

TEST(MidiPortArgument, LeavesOutSequencerNumbersThatChange) {
  const std::pair<const char*, const char*> cases[] = {
      {"UM-ONE:UM-ONE MIDI 1 20:0", "rtmidi:UM-ONE:UM-ONE MIDI 1"},
      {"Midi Through:Midi Through Port-0 14:0", "rtmidi:Midi Through:Midi Through Port-0"},
      {"system:midi_capture_1", "rtmidi:system:midi_capture_1"},  // JACK: no numbers
      {"Synth 20:0x", "rtmidi:Synth 20:0x"},
      {"Synth 2a:0", "rtmidi:Synth 2a:0"},
  };
  for (const auto& [name, argument] : cases) EXPECT_EQ(host::rtmidi_argument(name), argument) << name;
}

TEST(MidiPortListing, ThisMachineHasNoPortsAndSaysSo) {
  if (::access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has sound devices";
  const auto scan = host::scan_midi_ports();
  const std::string text = host::midi_port_listing(scan);
  EXPECT_TRUE(scan.ports.empty()) << text;
  EXPECT_EQ(text.rfind("No MIDI ports found", 0), 0u) << text;
  EXPECT_NE(text.find("--midi sim"), std::string::npos) << text;
  EXPECT_EQ(host::default_midi_argument(scan), "");
}

}  // namespace
