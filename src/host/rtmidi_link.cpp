#include "host/rtmidi_link.h"

#include <RtMidi.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>

namespace host {

// ---- ThreadInbox

ThreadInbox::ThreadInbox() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadInbox::~ThreadInbox() {
  if (fd_ >= 0) ::close(fd_);
}

void ThreadInbox::put(const uint8_t* bytes, size_t n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.insert(bytes_.end(), bytes, bytes + n);
  }
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

void ThreadInbox::take(std::vector<uint8_t>& out) {
  uint64_t count = 0;
  if (fd_ >= 0) (void)!::read(fd_, &count, sizeof count);  // first, so a later put wakes again
  std::lock_guard<std::mutex> lock(mutex_);
  out.insert(out.end(), bytes_.begin(), bytes_.end());
  bytes_.clear();
}

void ThreadInbox::put_failure(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    failed_ = true;
    failure_ = text;
  }
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

bool ThreadInbox::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string ThreadInbox::take_failure() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string f;
  f.swap(failure_);
  return f;
}

// ---- QuietStderr

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  std::cerr.flush();
  saved_ = ::dup(2);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
  if (null >= 0) ::close(null);
}

QuietStderr::~QuietStderr() {
  std::fflush(stderr);
  std::cerr.flush();
  if (saved_ >= 0) {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
}

// ---- Port names

bool port_name_matches(const std::string& port_name, const std::string& wanted) {
  if (wanted.empty()) return false;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(port_name).find(lower(wanted)) != std::string::npos;
}

namespace {

// Without a callback RtMidi prints its warnings (a JACK server not running, a port that
// vanished), and they would land on the screen.
void ignore_rtmidi_error(RtMidiError::Type, const std::string&, void*) {}

std::vector<RtMidi::Api> usable_apis() {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  std::erase(apis, RtMidi::RTMIDI_DUMMY);
  return apis;
}

template <class Port>
std::vector<std::string> names_of(Port& port) {
  std::vector<std::string> names;
  const unsigned n = port.getPortCount();
  for (unsigned i = 0; i < n; ++i) names.push_back(port.getPortName(i));
  return names;
}

}  // namespace

std::vector<RtMidiPortNames> rtmidi_ports(std::string& error) {
  QuietStderr quiet;
  std::vector<RtMidiPortNames> found;
  error.clear();
  for (RtMidi::Api api : usable_apis()) {
    try {
      RtMidiIn in(api, "syxbox");
      in.setErrorCallback(ignore_rtmidi_error);
      RtMidiPortNames names{RtMidi::getApiName(api), names_of(in), {}};
      // With no input there is nothing the synthesizer could answer on; and RtMidi's JACK
      // output leaks its buffers when no server runs.
      if (!names.inputs.empty()) {
        RtMidiOut out(api, "syxbox");
        out.setErrorCallback(ignore_rtmidi_error);
        names.outputs = names_of(out);
      }
      found.push_back(names);
    } catch (const RtMidiError& e) {
      error += (error.empty() ? "" : "; ") + RtMidi::getApiDisplayName(api) + ": " + e.getMessage();
    }
  }
  return found;
}

// ---- RtMidiLink

struct RtMidiLink::Ports {
  std::unique_ptr<RtMidiIn> in;
  std::unique_ptr<RtMidiOut> out;
  std::string api;
};

namespace {

constexpr uint64_t kPresenceCheckUs = 1000000;

void on_input(double, std::vector<unsigned char>* message, void* user) {
  if (message && !message->empty()) static_cast<ThreadInbox*>(user)->put(message->data(), message->size());
}

}  // namespace

RtMidiLink::RtMidiLink(std::string name) : name_(std::move(name)) {}

RtMidiLink::~RtMidiLink() { close(); }

bool RtMidiLink::open(std::string& error) {
  close();
  lost_ = false;
  if (name_.empty()) {
    error = "give part of a port name, as in rtmidi:UM-ONE (syxbox --list-midi shows the ports)";
    return false;
  }
  QuietStderr quiet;
  std::string half_match, api_errors;
  bool any_api = false;
  for (RtMidi::Api api : usable_apis()) {
    try {
      auto ports = std::make_unique<Ports>();
      ports->in = std::make_unique<RtMidiIn>(api, "syxbox");
      ports->api = RtMidi::getApiDisplayName(api);
      any_api = true;
      ports->in->setErrorCallback(ignore_rtmidi_error);
      const auto ins = names_of(*ports->in);
      int in_at = -1, out_at = -1;
      for (size_t i = 0; i < ins.size() && in_at < 0; ++i)
        if (port_name_matches(ins[i], name_)) in_at = static_cast<int>(i);
      if (in_at < 0) continue;  // and no output made: see rtmidi_ports
      ports->out = std::make_unique<RtMidiOut>(api, "syxbox");
      ports->out->setErrorCallback(ignore_rtmidi_error);
      const auto outs = names_of(*ports->out);
      for (size_t i = 0; i < outs.size() && out_at < 0; ++i)
        if (port_name_matches(outs[i], name_)) out_at = static_cast<int>(i);
      if (out_at < 0) {
        half_match = ports->api + " has only an input port matching \"" + name_ +
                     "\"; the synthesizer needs both ways";
        continue;
      }
      // Receive system exclusive (RtMidi drops it until told); keep dropping clock and
      // active sensing: the readers count data bytes, and a real-time byte among them
      // would be taken for data.
      ports->in->ignoreTypes(false, true, true);
      ports->in->setCallback(on_input, &inbox_);
      ports->in->openPort(static_cast<unsigned>(in_at), "syxbox in");
      ports->out->openPort(static_cast<unsigned>(out_at), "syxbox out");
      input_port_ = ins[static_cast<size_t>(in_at)];
      output_port_ = outs[static_cast<size_t>(out_at)];
      ports_ = std::move(ports);
      return true;
    } catch (const RtMidiError& e) {
      api_errors += (api_errors.empty() ? "" : "; ") + RtMidi::getApiDisplayName(api) + ": " + e.getMessage();
    }
  }
  if (!half_match.empty())
    error = half_match;
  else if (!any_api)
    error = "RtMidi has no MIDI system to use here (" + api_errors + ")";
  else
    error = "no MIDI port whose name contains \"" + name_ + "\" (syxbox --list-midi shows the ports)";
  return false;
}

void RtMidiLink::close() {
  if (!ports_) return;
  QuietStderr quiet;
  ports_.reset();  // RtMidiIn joins its thread; no callback runs after this
  framer_.reset();
}

void RtMidiLink::send(uint8_t byte, uint64_t) {
  if (!ports_ || lost_) return;
  if (!framer_.push(byte, message_)) return;
  try {
    // One message as it completes: the kernel can drop a system exclusive larger than its
    // buffer, so a bank never goes as one block.
    ports_->out->sendMessage(message_.data(), message_.size());
  } catch (const RtMidiError& e) {
    inbox_.put_failure("MIDI link lost: rtmidi:" + output_port_ + ": " + e.getMessage());
  }
}

bool RtMidiLink::still_there() {
  try {
    for (const auto& name : names_of(*ports_->out))
      if (name == output_port_) return true;
  } catch (const RtMidiError&) {
  }
  return false;
}

void RtMidiLink::receive(uint64_t now_us, std::vector<uint8_t>& out) {
  if (!ports_ || lost_) return;
  inbox_.take(out);
  if (now_us - last_check_us_ >= kPresenceCheckUs || now_us < last_check_us_) {
    last_check_us_ = now_us;
    if (!still_there()) inbox_.put_failure("MIDI link lost: rtmidi:" + output_port_ + ": the port has gone");
  }
  if (inbox_.failed()) {
    lost_ = true;
    close();
    uint64_t drain = 0;
    (void)!::read(inbox_.fd(), &drain, sizeof drain);
  }
}

std::string RtMidiLink::take_failure() { return inbox_.take_failure(); }

}  // namespace host
