#include "host/midi_ports.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "host/rtmidi_link.h"

namespace host {
namespace {

std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

bool is_through(const std::string& name) { return port_name_matches(name, "through"); }

// Reads the digits of `s` from `at`; false when there are none.
bool digits(const std::string& s, size_t& at, int& value) {
  const size_t from = at;
  value = 0;
  while (at < s.size() && at - from < 6 && std::isdigit(static_cast<unsigned char>(s[at])))
    value = value * 10 + (s[at++] - '0');
  return at > from;
}

// "midiC<card>D<device>"
bool alsa_node(const std::string& name, int& card, int& device) {
  size_t at = 5;
  return name.compare(0, 5, "midiC") == 0 && digits(name, at, card) && at < name.size() && name[at++] == 'D' &&
         digits(name, at, device) && at == name.size();
}

// "midi", "midi1", "midi00"
bool oss_node(const std::string& name) {
  return name.compare(0, 4, "midi") == 0 &&
         std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

void scan_alsa_raw(const MidiPortPlaces& places, std::vector<MidiPort>& out) {
  std::vector<std::pair<std::pair<int, int>, std::string>> found;
  for (const auto& name : entries_of(places.dev + "/snd")) {
    int card = 0, device = 0;
    if (alsa_node(name, card, device)) found.push_back({{card, device}, name});
  }
  std::sort(found.begin(), found.end());  // midiC2D0 before midiC10D0
  for (const auto& [numbers, node_name] : found) {
    const auto [card, device] = numbers;
    const std::string card_dir = places.proc_asound + "/card" + std::to_string(card);
    const std::string id = first_line(card_dir + "/id");
    MidiPort p;
    p.kind = MidiPort::Kind::AlsaRaw;
    p.name = first_line(card_dir + "/midi" + std::to_string(device));
    if (p.name.empty()) p.name = id.empty() ? "card " + std::to_string(card) : id;
    p.where = places.dev + "/snd/" + node_name;
    // The card's id stays when other cards come and go; its number does not.
    p.argument = "hw:" + (id.empty() ? std::to_string(card) : id) + "," + std::to_string(device);
    p.through = is_through(p.name);
    out.push_back(p);
  }
}

void scan_oss_raw(const MidiPortPlaces& places, std::vector<MidiPort>& out) {
  for (const auto& name : entries_of(places.dev)) {
    if (!oss_node(name)) continue;
    MidiPort p;
    p.kind = MidiPort::Kind::OssRaw;
    p.name = "OSS MIDI device";
    p.where = places.dev + "/" + name;
    p.argument = p.where;
    out.push_back(p);
  }
}

}  // namespace

std::string rtmidi_argument(const std::string& name) { return "rtmidi:" + rtmidi_device_key(name); }

#if SYXBOX_HAVE_RTMIDI
namespace {

void scan_rtmidi(MidiPortScan& scan) {
  for (const auto& api : rtmidi_ports(scan.rtmidi_trouble)) {
    auto add = [&](const std::string& name, bool in, bool out) {
      MidiPort p;
      p.kind = MidiPort::Kind::RtMidi;
      p.name = name;
      p.where = rtmidi_api_display_name(api.api);
      p.argument = rtmidi_argument(name);
      p.input = in;
      p.output = out;
      p.through = is_through(name);
      scan.ports.push_back(p);
    };
    // An input and an output of one device make one line, their names the same or not.
    auto same_device = [](const std::string& name) {
      return [key = rtmidi_device_key(name)](const std::string& other) { return rtmidi_device_key(other) == key; };
    };
    for (const auto& in : api.inputs) {
      const auto out = std::find_if(api.outputs.begin(), api.outputs.end(), same_device(in));
      if (out == api.outputs.end()) add(in, true, false);
      else add(*out == in ? in : rtmidi_device_key(in), true, true);
    }
    for (const auto& out : api.outputs)
      if (std::none_of(api.inputs.begin(), api.inputs.end(), same_device(out))) add(out, false, true);
  }
}

}  // namespace
#endif

namespace {

std::vector<const MidiPort*> default_pool(const MidiPortScan& scan) {
  for (auto kind : {MidiPort::Kind::AlsaRaw, MidiPort::Kind::OssRaw, MidiPort::Kind::RtMidi}) {
    std::vector<const MidiPort*> pool;
    for (const auto& p : scan.ports)
      if (p.kind == kind && !p.through && p.input && p.output) pool.push_back(&p);
    if (!pool.empty()) return pool;
  }
  return {};
}

}  // namespace

MidiPortScan scan_midi_ports(const MidiPortPlaces& places) {
  MidiPortScan scan;
  scan_alsa_raw(places, scan.ports);
  scan_oss_raw(places, scan.ports);
#if SYXBOX_HAVE_RTMIDI
  if (places.rtmidi) scan_rtmidi(scan);
#else
  (void)places.rtmidi;
#endif
  return scan;
}

std::string shell_quoted(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_-+=:,./@%").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string midi_port_listing(const MidiPortScan& scan) {
  std::string text;
  if (scan.ports.empty()) {
    text = std::string("No MIDI ports found: no raw MIDI devices (/dev/snd/midiC*D*, /dev/midi*)") +
           (kRtMidiBuiltIn ? " and no RtMidi ports.\n" : ".\n");
  } else {
    text = "MIDI ports (start with the argument shown):\n";
    for (const auto& p : scan.ports) {
      std::string line = "  --midi " + shell_quoted(p.argument);
      line.resize(std::max<size_t>(line.size() + 2, 34), ' ');
      line += p.name + "  (" + p.where;
      if (!p.input || !p.output) line += p.input ? ", input only" : ", output only";
      if (p.through) line += ", a through port";
      text += line + ")\n";
    }
  }
  if (!scan.rtmidi_trouble.empty()) text += "RtMidi: " + scan.rtmidi_trouble + "\n";
  text += "The simulated D-50: --midi sim\n";
  return text;
}

std::string default_midi_argument(const MidiPortScan& scan) {
  const auto pool = default_pool(scan);
  return pool.size() == 1 ? pool.front()->argument : std::string();
}

std::string no_default_port_line(const MidiPortScan& scan) {
  if (default_pool(scan).size() > 1)
    return "Several MIDI ports: choose one with --midi (syxbox --list-midi), or --midi sim";
  return "No MIDI port found: see syxbox --list-midi, or try syxbox --midi sim";
}

}  // namespace host
