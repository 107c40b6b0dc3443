// The names of RtMidi ports: matching, the device a port belongs to, the back end asked
// for. Plain text work, built with or without RtMidi (the port listing uses it too).
#include <cctype>
#include <string>

#include "host/rtmidi_link.h"

namespace host {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool all_digits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace

bool port_name_matches(const std::string& port_name, const std::string& wanted) {
  if (wanted.empty()) return false;
  return lower(port_name).find(lower(wanted)) != std::string::npos;
}

std::string rtmidi_device_key(const std::string& port_name) {
  std::string name = port_name;
  // ALSA: "client:port 20:0"; the numbers change as devices are plugged in.
  const size_t blank = name.rfind(' ');
  if (blank != std::string::npos) {
    const size_t colon = name.find(':', blank);
    if (colon != std::string::npos && colon - blank <= 7 && name.size() - colon <= 7 &&
        all_digits(name, blank + 1, colon) && all_digits(name, colon + 1, name.size()))
      name.resize(blank);
  }
  const size_t colon = name.find(':');
  std::string client = colon == std::string::npos ? "" : name.substr(0, colon);
  std::string port = colon == std::string::npos ? name : name.substr(colon + 1);
  // JACK calls a program's second client of the same name "name-01".
  if (client.size() > 3 && client[client.size() - 3] == '-' && all_digits(client, client.size() - 2, client.size()))
    client.resize(client.size() - 3);
  const size_t cut = port.find_last_of(" _-");
  if (cut != std::string::npos && cut > 0) {
    const std::string word = lower(port.substr(cut + 1));
    if (word == "in" || word == "out" || word == "input" || word == "output") port.resize(cut);
  }
  return colon == std::string::npos ? port : client + ":" + port;
}

bool port_wanted(const std::string& port_name, const std::string& wanted) {
  return port_name_matches(port_name, wanted) || port_name_matches(rtmidi_device_key(port_name), wanted);
}

std::string rtmidi_api_display_name(const std::string& api) {
  return api == "alsa" ? "ALSA sequencer" : api == "jack" ? "JACK" : api;
}

RtMidiTarget parse_rtmidi_target(const std::string& text) {
  for (const char* api : {"alsa", "jack"}) {
    const std::string prefix = std::string(api) + ":";
    if (lower(text.substr(0, prefix.size())) == prefix) return {api, text.substr(prefix.size())};
  }
  return {"", text};
}

}  // namespace host
