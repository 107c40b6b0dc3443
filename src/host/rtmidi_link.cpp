#include "host/rtmidi_link.h"

#include "host/rtmidi_guard.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace host {

// ---- ThreadInbox

ThreadInbox::ThreadInbox() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadInbox::~ThreadInbox() {
  if (fd_ >= 0) ::close(fd_);
}

void ThreadInbox::put(const uint8_t* bytes, size_t n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A port that floods faster than the machine takes loses the excess, as a full FIFO does.
    n = std::min(n, machine::MidiLink::kMostBytesHeld - std::min(bytes_.size(), machine::MidiLink::kMostBytesHeld));
    bytes_.insert(bytes_.end(), bytes, bytes + n);
  }
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

size_t ThreadInbox::take(std::vector<uint8_t>& out, size_t most) {
  uint64_t count = 0;
  if (fd_ >= 0) (void)!::read(fd_, &count, sizeof count);  // first, so a later put wakes again
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t n = std::min(most, bytes_.size());
  out.insert(out.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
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

void ThreadInbox::clear() {
  uint64_t count = 0;
  if (fd_ >= 0) (void)!::read(fd_, &count, sizeof count);
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.clear();
  failure_.clear();
  failed_ = false;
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

namespace {

// Once for the process: JACK's library would print on standard error, onto the screen,
// and a write to a server that has stopped would end the program with SIGPIPE.
void quiet_jack_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    struct sigaction now {};
    if (::sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
  });
}

void add_trouble(std::string& all, const std::string& one) {
  if (!one.empty() && all.find(one) == std::string::npos) all += (all.empty() ? "" : "; ") + one;
}

}  // namespace

std::vector<RtMidiPortNames> rtmidi_ports(std::string& error) {
  QuietStderr quiet;
  quiet_jack_library();
  std::vector<RtMidiPortNames> found;
  error.clear();
  for (RtMidi::Api api : usable_apis("")) {
    ErrorNote note;
    std::string trouble;
    RtMidiPortNames names{RtMidi::getApiName(api), {}, {}};
    auto in = make_port<RtMidiIn>(api, "syxbox", note, names.inputs, trouble);
    // With no input there is nothing the synthesizer could answer on; and RtMidi's JACK
    // output leaks its buffers when no server runs.
    if (in && !names.inputs.empty()) (void)make_port<RtMidiOut>(api, "syxbox", note, names.outputs, trouble);
    if (in) found.push_back(names);
    add_trouble(error, trouble);
  }
  return found;
}

// ---- RtMidiLink

// RtMidi's JACK clients go on as if nothing happened when the server stops, their port
// lists frozen as they were: a client of our own is told, and tells the link.
class JackServerWatch {
 public:
  explicit JackServerWatch(ThreadInbox& inbox) : inbox_(inbox) {
    client_ = jack_client_open("syxbox-watch", JackNoStartServer, nullptr);
    if (!client_) return;
    jack_on_shutdown(
        client_,
        [](void* self) { static_cast<JackServerWatch*>(self)->inbox_.put_failure("the JACK server has stopped"); },
        this);
    if (jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackServerWatch() {
    if (client_) jack_client_close(client_);
  }
  JackServerWatch(const JackServerWatch&) = delete;
  JackServerWatch& operator=(const JackServerWatch&) = delete;
  bool watching() const { return client_ != nullptr; }

 private:
  ThreadInbox& inbox_;
  jack_client_t* client_ = nullptr;
};

struct RtMidiLink::Ports {
  ErrorNote errors;  // first: it outlives the ports that report to it
  std::unique_ptr<JackServerWatch> watch;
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

RtMidiLink::RtMidiLink(std::string name) : target_(parse_rtmidi_target(name)) {}

RtMidiLink::~RtMidiLink() { close(); }

bool RtMidiLink::open(std::string& error) {
  close();
  lost_ = false;
  notice_.clear();
  if (target_.name.empty()) {
    error = "give part of a port name, as in rtmidi:UM-ONE (syxbox --list-midi shows the ports)";
    return false;
  }
  return open_ports(target_.api, target_.name, false, error);
}

// Both ports or neither: a link with only one way open would start an exchange that can
// never be answered. With `same_device`, only ports of the device first opened will do.
bool RtMidiLink::open_ports(const std::string& api_name, const std::string& wanted, bool same_device,
                            std::string& error) {
  QuietStderr quiet;
  quiet_jack_library();
  auto fits = [&](const std::string& port) {
    return same_device ? rtmidi_device_key(port) == wanted : port_wanted(port, wanted);
  };
  std::string half_match, troubles;
  for (RtMidi::Api api : usable_apis(api_name)) {
    auto ports = std::make_unique<Ports>();
    ports->api = RtMidi::getApiName(api);
    std::vector<std::string> ins, outs;
    std::string trouble;
    ports->in = make_port<RtMidiIn>(api, "syxbox", ports->errors, ins, trouble);
    add_trouble(troubles, trouble);
    if (!ports->in) continue;
    const auto in_at = std::find_if(ins.begin(), ins.end(), fits);
    if (in_at == ins.end()) continue;  // and no output made: see rtmidi_ports
    ports->out = make_port<RtMidiOut>(api, "syxbox", ports->errors, outs, trouble);
    add_trouble(troubles, trouble);
    if (!ports->out) continue;
    // The output of the same device as the input, where names tell; else the first that fits.
    const std::string key = rtmidi_device_key(*in_at);
    auto out_at =
        std::find_if(outs.begin(), outs.end(), [&](const std::string& o) { return rtmidi_device_key(o) == key; });
    if (out_at == outs.end()) out_at = std::find_if(outs.begin(), outs.end(), fits);
    if (out_at == outs.end()) {
      half_match = rtmidi_api_display_name(ports->api) + " has only an input port matching \"" + wanted +
                   "\"; the synthesizer needs both ways";
      continue;
    }
    // Receive system exclusive (RtMidi drops it until told); keep dropping clock and
    // active sensing: the readers count data bytes, and a real-time byte among them
    // would be taken for data.
    try {
      ports->in->ignoreTypes(false, true, true);
      ports->in->setCallback(on_input, &inbox_);
      ports->in->openPort(static_cast<unsigned>(in_at - ins.begin()), "syxbox in");
      ports->out->openPort(static_cast<unsigned>(out_at - outs.begin()), "syxbox out");
    } catch (const std::exception& e) {
      ports->errors.put(e.what());
    }
    if (api == RtMidi::UNIX_JACK) {
      ports->watch = std::make_unique<JackServerWatch>(inbox_);
      if (!ports->watch->watching()) ports->errors.put("the JACK server has stopped");
    }
    if (std::string text = ports->errors.take(); !text.empty()) {
      add_trouble(troubles, "cannot open " + *in_at + ": " + text);
      continue;
    }
    input_port_ = *in_at;
    output_port_ = *out_at;
    device_api_ = ports->api;
    device_key_ = key;
    ports_ = std::move(ports);
    splitter_.reset();
    inbox_.clear();
    return true;
  }
  if (!half_match.empty()) error = half_match;
  else if (troubles.find("cannot open") != std::string::npos) error = troubles;
  else  // and why there may be none: a back end that did not start
    error = "no MIDI port whose name contains \"" + wanted + "\"" +
            (troubles.empty() ? " (syxbox --list-midi shows the ports)" : ": " + troubles);
  return false;
}

void RtMidiLink::close() {
  if (!ports_) return;
  QuietStderr quiet;
  ports_.reset();  // RtMidiIn joins its thread; no callback runs after this
  splitter_.reset();
}

void RtMidiLink::lose(const std::string& reason) {
  close();
  inbox_.clear();
  if (!lost_) notice_ = "MIDI link lost: rtmidi:" + device_key_ + ": " + reason;
  lost_ = true;
}

void RtMidiLink::try_reopen(uint64_t now_us) {
  reopen_.attempted(now_us);
  std::string ignored;
  if (!open_ports(device_api_, device_key_, true, ignored)) return;
  lost_ = false;
  last_check_us_ = now_us;
  notice_ = "MIDI link back: rtmidi:" + device_key_;
}

void RtMidiLink::send(uint8_t byte, uint64_t start_us) {
  if (lost_ && starts_message(byte)) try_reopen(start_us);
  if (!ports_) return;
  if (!splitter_.push(byte, message_)) return;
  // One message as it completes: the kernel can drop a system exclusive larger than its
  // buffer, so a bank never goes as one block.
  try {
    ports_->out->sendMessage(message_.data(), message_.size());
  } catch (const std::exception& e) {
    ports_->errors.put(e.what());
  }
  if (std::string text = ports_->errors.take(); !text.empty()) lose(text);
}

bool RtMidiLink::still_there() {
  try {
    const auto ins = names_of(*ports_->in);
    const auto outs = names_of(*ports_->out);
    return ports_->errors.take().empty() && std::find(ins.begin(), ins.end(), input_port_) != ins.end() &&
           std::find(outs.begin(), outs.end(), output_port_) != outs.end();
  } catch (const std::exception&) {
  }
  return false;
}

void RtMidiLink::receive(uint64_t now_us, std::vector<uint8_t>& out) {
  if (lost_) {
    if (reopen_.due(now_us)) try_reopen(now_us);
    if (lost_) return;
  }
  if (!ports_) return;
  pace_.handed_over(inbox_.take(out, pace_.allowed(now_us)));
  if (std::string text = ports_->errors.take(); !text.empty()) inbox_.put_failure(text);
  if (now_us - last_check_us_ >= kPresenceCheckUs || now_us < last_check_us_) {
    last_check_us_ = now_us;
    if (!still_there()) inbox_.put_failure("the port has gone");
  }
  if (inbox_.failed()) {
    const std::string why = inbox_.take_failure();
    reopen_.attempted(now_us);
    lose(why);
  }
}

std::string RtMidiLink::take_failure() {
  std::string n;
  n.swap(notice_);
  return n;
}

}  // namespace host
