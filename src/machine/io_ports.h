// The I/O port space: each device registers a reader and a writer for its ports. A port
// no device holds reads FFh, as an open bus does, and takes writes without effect.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace machine {

class IoPorts {
 public:
  using Reader = std::function<uint8_t()>;
  using Writer = std::function<void(uint8_t)>;

  // A port registered again goes to its last device.
  void map(uint16_t port, Reader read, Writer write) {
    for (Entry& e : entries_) {
      if (e.port != port) continue;
      e.read = std::move(read);
      e.write = std::move(write);
      return;
    }
    entries_.push_back({port, std::move(read), std::move(write)});
  }
  uint8_t read(uint16_t port) const {
    const Entry* e = find(port);
    return e && e->read ? e->read() : 0xFF;
  }
  void write(uint16_t port, uint8_t value) const {
    if (const Entry* e = find(port); e && e->write) e->write(value);
  }

 private:
  struct Entry {
    uint16_t port;
    Reader read;
    Writer write;
  };
  const Entry* find(uint16_t port) const {
    for (const Entry& e : entries_)
      if (e.port == port) return &e;
    return nullptr;
  }
  std::vector<Entry> entries_;
};

}  // namespace machine
