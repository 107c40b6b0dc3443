#include "sim/rtmidi_port.h"

#include <cerrno>
#include <cstring>

#include "host/message_splitter.h"
#include "host/rtmidi_guard.h"
#include "host/rtmidi_link.h"

namespace sim {

struct RtMidiPort::Impl {
  host::ErrorNote errors;  // first: it outlives the ports that report to it
  host::ThreadInbox inbox;
  std::unique_ptr<RtMidiIn> in;
  std::unique_ptr<RtMidiOut> out;
  host::MessageSplitter splitter;
  std::vector<uint8_t> message, received;
  std::string name, api;
};

namespace {

void on_input(double, std::vector<unsigned char>* message, void* user) {
  if (message && !message->empty()) static_cast<host::ThreadInbox*>(user)->put(message->data(), message->size());
}

}  // namespace

RtMidiPort::RtMidiPort() : impl_(std::make_unique<Impl>()) {}
RtMidiPort::~RtMidiPort() = default;

const std::string& RtMidiPort::name() const { return impl_->name; }
const std::string& RtMidiPort::api() const { return impl_->api; }
int RtMidiPort::fd() const { return impl_->inbox.fd(); }

bool RtMidiPort::open(const std::string& target, std::string& error) {
  const host::RtMidiTarget t = host::parse_rtmidi_target(target);
  if (t.name.empty()) return error = "--rtmidi needs a port name", false;
  std::string troubles;
  host::QuietStderr quiet;
  for (RtMidi::Api api : host::usable_apis(t.api)) {
    auto fresh = std::make_unique<Impl>();
    std::vector<std::string> ignored;
    std::string trouble;
    fresh->in = host::make_port<RtMidiIn>(api, "syxbox-sim", fresh->errors, ignored, trouble);
    if (fresh->in) fresh->out = host::make_port<RtMidiOut>(api, "syxbox-sim", fresh->errors, ignored, trouble);
    if (fresh->in && fresh->out) {
      try {
        fresh->in->ignoreTypes(false, true, true);
        fresh->in->setCallback(on_input, &fresh->inbox);
        fresh->in->openVirtualPort(t.name);
        fresh->out->openVirtualPort(t.name);
      } catch (const std::exception& e) {
        fresh->errors.put(e.what());
      }
      if (std::string text = fresh->errors.take(); !text.empty()) trouble = host::plain_trouble(api, text);
    }
    if (trouble.empty()) {
      fresh->name = t.name;
      fresh->api = host::rtmidi_api_display_name(RtMidi::getApiName(api));
      impl_ = std::move(fresh);
      return true;
    }
    troubles += (troubles.empty() ? "" : "; ") + trouble;
  }
  error = "RtMidi ports " + t.name + ": " + (troubles.empty() ? "no RtMidi back end here" : troubles);
  return false;
}

ssize_t RtMidiPort::write(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!impl_->out || !impl_->splitter.push(bytes[i], impl_->message)) continue;
    try {
      impl_->out->sendMessage(impl_->message.data(), impl_->message.size());
    } catch (const std::exception& e) {
      impl_->errors.put(e.what());
    }
  }
  if (std::string text = impl_->errors.take(); !text.empty()) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

ssize_t RtMidiPort::read(uint8_t* buf, size_t n) {
  auto& got = impl_->received;
  impl_->inbox.take(got);
  if (got.empty()) {
    errno = EAGAIN;
    return -1;
  }
  const size_t k = std::min(n, got.size());
  std::memcpy(buf, got.data(), k);
  got.erase(got.begin(), got.begin() + static_cast<long>(k));
  if (!got.empty()) {
    const uint8_t none = 0;
    impl_->inbox.put(&none, 0);  // still readable for the rest
  }
  return static_cast<ssize_t>(k);
}

}  // namespace sim
