// RtMidi used so that none of its failures takes the process down: every call's errors
// noted and turned into a plain reason. Shared by the link and the simulator's ports.
#pragma once

#include <RtMidi.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// What RtMidi reported. Once a callback is set it throws nothing, so every call is
// followed by a look here. RtMidi's threads report too.
struct ErrorNote {
  std::mutex mutex;
  std::string text;
  void put(const std::string& t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (text.empty()) text = t;
  }
  std::string take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string t;
    t.swap(text);
    return t;
  }
};

inline void note_rtmidi_error(RtMidiError::Type type, const std::string& text, void* user) {
  if (type == RtMidiError::DEBUG_WARNING) return;
  static_cast<ErrorNote*>(user)->put(text);
}

// The one place that says what a back end's refusal means to a user.
inline std::string plain_trouble(RtMidi::Api api, const std::string& message) {
  if (api == RtMidi::LINUX_ALSA) return "no ALSA sequencer";
  if (api == RtMidi::UNIX_JACK && message.find("not running") != std::string::npos) return "no JACK server running";
  return RtMidi::getApiDisplayName(api) + ": " + message;
}

inline std::vector<RtMidi::Api> usable_apis(const std::string& wanted) {
  std::vector<RtMidi::Api> compiled, apis;
  RtMidi::getCompiledApi(compiled);
  // The sequencer first: where both run, it is where USB-MIDI cables show.
  for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK})
    if (std::find(compiled.begin(), compiled.end(), api) != compiled.end() &&
        (wanted.empty() || wanted == RtMidi::getApiName(api)))
      apis.push_back(api);
  return apis;
}

template <class Port>
std::vector<std::string> names_of(Port& port) {
  std::vector<std::string> names;
  const unsigned n = port.getPortCount();
  for (unsigned i = 0; i < n; ++i) names.push_back(port.getPortName(i));
  return names;
}

// A port object of the back end with its errors noted, or null with the reason. The port
// list is asked for at once: a JACK client connects to its server then, and a client with
// no server must not be used further (it would crash).
template <class Port>
std::unique_ptr<Port> make_port(RtMidi::Api api, const std::string& client, ErrorNote& note,
                                std::vector<std::string>& names, std::string& trouble) {
  try {
    auto port = std::make_unique<Port>(api, client);
    port->setErrorCallback(note_rtmidi_error, &note);
    names = names_of(*port);
    if (std::string text = note.take(); !text.empty()) {
      trouble = plain_trouble(api, text);
      return nullptr;
    }
    return port;
  } catch (const RtMidiError& e) {
    trouble = plain_trouble(api, e.getMessage());
  } catch (const std::exception& e) {
    trouble = plain_trouble(api, e.what());
  }
  return nullptr;
}

}  // namespace host
