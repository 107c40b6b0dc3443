// The simulator built without RtMidi: --rtmidi says so, and the rest of it is as ever.
#include <cerrno>

#include "sim/rtmidi_port.h"

namespace sim {

struct RtMidiPort::Impl {
  std::string name, api;
};

RtMidiPort::RtMidiPort() : impl_(std::make_unique<Impl>()) {}
RtMidiPort::~RtMidiPort() = default;

bool RtMidiPort::open(const std::string&, std::string& error) {
  error = "RtMidi is not built into this syxbox-sim (--pty and --device only)";
  return false;
}
const std::string& RtMidiPort::name() const { return impl_->name; }
const std::string& RtMidiPort::api() const { return impl_->api; }
int RtMidiPort::fd() const { return -1; }
ssize_t RtMidiPort::write(const uint8_t*, size_t) { return errno = EBADF, -1; }
ssize_t RtMidiPort::read(uint8_t*, size_t) { return errno = EBADF, -1; }

}  // namespace sim
