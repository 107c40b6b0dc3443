// Finding the MIDI ports of this machine: raw MIDI devices and RtMidi ports, each with the
// `--midi` argument that opens it, and the one to use when no `--midi` is given.
#pragma once

#include <string>
#include <vector>

namespace host {

struct MidiPort {
  enum class Kind { AlsaRaw, OssRaw, RtMidi };
  Kind kind = Kind::AlsaRaw;
  std::string name;      // what the system calls it
  std::string where;     // the device node, or the RtMidi back end
  std::string argument;  // what to give to --midi (the listing quotes it for a shell)
  bool input = true, output = true;
  bool through = false;  // a port that only passes on what others send it
};

struct MidiPortScan {
  std::vector<MidiPort> ports;
  std::string rtmidi_trouble;  // why an RtMidi back end did not start, or empty
};

// Where to look; tests point these at a tree of their own.
struct MidiPortPlaces {
  std::string dev = "/dev";
  std::string proc_asound = "/proc/asound";
  bool rtmidi = true;
};

MidiPortScan scan_midi_ports(const MidiPortPlaces& places = {});

// The text of `syxbox --list-midi`, ending in a newline.
std::string midi_port_listing(const MidiPortScan& scan);

// The `--midi` argument to use when none is given: the one port that is not a through
// port, raw devices before RtMidi ports (they are the same interfaces seen twice). Empty
// when there is none or more than one; then `no_default_port_line` says so.
std::string default_midi_argument(const MidiPortScan& scan);
std::string no_default_port_line(const MidiPortScan& scan);

// The `--midi` argument for an RtMidi port: its device (rtmidi_device_key), which its input
// and its output share. ALSA sequencer names end in the client and port numbers, which
// change as devices are plugged in; the argument leaves them out, since a name is matched
// by its parts.
std::string rtmidi_argument(const std::string& port_name);

// The argument's text as a shell takes it: quoted when it holds blanks or the like.
std::string shell_quoted(const std::string& text);

}  // namespace host
