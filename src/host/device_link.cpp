#include "host/device_link.h"

#include <fcntl.h>
#include <limits.h>
#include <sound/asound.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

bool parse_number(const std::string& s, int& out) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::atoi(s.c_str());
  return true;
}

// "CARD=UM1" and "UM1" both name the card; the same for DEV= and SUBDEV=.
std::string strip_key(const std::string& field, const char* key) {
  const size_t n = std::strlen(key);
  if (field.size() > n && field.compare(0, n, key) == 0 && field[n] == '=') return field.substr(n + 1);
  return field;
}

// /proc/asound/<id> is a link to card<N>.
bool card_by_id(const std::string& id, const std::string& proc_asound, int& card) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink((proc_asound + "/" + id).c_str(), target, sizeof target - 1);
  if (n <= 4) return false;
  target[n] = '\0';
  return std::strncmp(target, "card", 4) == 0 && parse_number(target + 4, card);
}

std::string open_error_text(int err) {
  switch (err) {
    case ENOENT: return "no such device (syxbox --list-midi shows the MIDI ports)";
    case EBUSY: return "busy: another program is using it";
    case EACCES:
    case EPERM: return "permission denied";
    default: return std::strerror(err);
  }
}

}  // namespace

bool make_raw_line(int fd, std::string& why) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    why = std::strerror(errno);
    return false;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;  // a read with nothing there says EAGAIN, not end of file
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

bool resolve_device_path(const std::string& argument, DevicePath& out, std::string& error, const std::string& dev_snd,
                         const std::string& proc_asound) {
  out = DevicePath{};
  if (argument.compare(0, 3, "hw:") != 0) {
    out.path = argument;
    return true;
  }
  std::vector<std::string> fields;
  size_t from = 3;
  for (;;) {
    const size_t comma = argument.find(',', from);
    fields.push_back(argument.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  const std::string card = strip_key(fields[0], "CARD");
  if (fields.size() > 3 || card.empty()) {
    error = "not a device name; the form is hw:CARD,DEV or hw:CARD,DEV,SUB";
    return false;
  }
  if (!parse_number(card, out.card) && !card_by_id(card, proc_asound, out.card)) {
    error = "no sound card \"" + card + "\"";
    return false;
  }
  out.device = 0;
  if ((fields.size() > 1 && !parse_number(strip_key(fields[1], "DEV"), out.device)) ||
      (fields.size() > 2 && !parse_number(strip_key(fields[2], "SUBDEV"), out.subdevice))) {
    error = "the device and subdevice are numbers, as in hw:1,0,0";
    return false;
  }
  out.path = dev_snd + "/midiC" + std::to_string(out.card) + "D" + std::to_string(out.device);
  return true;
}

bool DeviceLink::open(std::string& error) {
  lost_ = false;
  failure_.clear();
  return open_device(error);
}

// The same name each time: a hw: name is looked up again, a path opened again.
bool DeviceLink::open_device(std::string& error) {
  close();
  if (!resolve_device_path(name_, path_, error)) return false;
  const std::string& path = path_.path;
  const std::string cannot = path == name_ ? "cannot open: " : "cannot open " + path + ": ";

  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
    error = cannot + "not a MIDI device (a character device is needed)";
    return false;
  }
  // ALSA hands out the first free subdevice unless the card's control device asks for
  // another, and the request holds only while that control device stays open.
  int control = -1;
  if (path_.subdevice >= 0) {
    control = ::open(("/dev/snd/controlC" + std::to_string(path_.card)).c_str(), O_RDWR | O_CLOEXEC);
    int sub = path_.subdevice;
    if (control >= 0) ::ioctl(control, SNDRV_CTL_IOCTL_RAWMIDI_PREFER_SUBDEVICE, &sub);
  }
  fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int err = errno;
  if (control >= 0) ::close(control);
  if (fd_ < 0) {
    error = cannot + open_error_text(err);
    return false;
  }
  if (::isatty(fd_)) {
    std::string why;
    if (!make_raw_line(fd_, why)) {
      close();
      error = cannot + "cannot set raw mode: " + why;
      return false;
    }
    ::ioctl(fd_, TIOCEXCL);  // a second program on the same line would steal our bytes
  }
  return true;
}

void DeviceLink::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

void DeviceLink::lose(const std::string& reason) {
  close();
  if (!lost_) failure_ = "MIDI link lost: " + path_.path + ": " + reason;
  lost_ = true;
  reopen_.attempted(last_turn_us_);
}

void DeviceLink::try_reopen(uint64_t now_us, bool at_message_start) {
  reopen_.attempted(now_us);
  std::string ignored;
  if (!open_device(ignored)) return;
  lost_ = false;
  resync_ = !at_message_start;
  failure_ = "MIDI link back: " + path_.path;
}

uint64_t DeviceLink::next_event_us() const {
  if (lost_) return reopen_.next_us();
  return pending_.empty() ? machine::kNever : last_turn_us_ + kRetryUs;
}

void DeviceLink::send(uint8_t byte, uint64_t start_us) {
  last_turn_us_ = std::max(last_turn_us_, start_us);
  if (lost_ && starts_message(byte)) try_reopen(start_us, true);
  if (resync_ && !starts_message(byte)) return;
  resync_ = false;
  if (fd_ < 0) return;  // a silent line takes everything
  if (pending_.empty()) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      lose(std::strerror(errno));
      return;
    }
  }
  // The device cannot take it now: hold it for the next turn, never stall the machine.
  if (pending_.size() < kOutLimit) pending_.push_back(byte);
  else ++dropped_;
  flush();
}

void DeviceLink::flush() {
  while (fd_ >= 0 && !pending_.empty()) {
    const ssize_t n = ::write(fd_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lose(std::strerror(errno));
    return;
  }
}

void DeviceLink::receive(uint64_t now_us, std::vector<uint8_t>& out) {
  last_turn_us_ = now_us;
  if (lost_ && reopen_.due(now_us)) try_reopen(now_us, false);
  flush();
  uint8_t buf[512];
  // What is left past the allowance waits in the device for a later turn.
  const size_t allowed = pace_.allowed(now_us);
  size_t taken = 0;
  while (fd_ >= 0 && taken < allowed) {
    const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, allowed - taken));
    if (n > 0) {
      out.insert(out.end(), buf, buf + n);
      taken += static_cast<size_t>(n);
      pace_.handed_over(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      lose("the other end has closed");
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      // A pseudo-terminal whose other end has closed reads EIO; an unplugged device ENODEV.
      lose(errno == EIO ? "the other end has closed or the device has gone" : std::strerror(errno));
    }
    return;
  }
}

std::string DeviceLink::take_failure() {
  std::string f;
  f.swap(failure_);
  return f;
}

}  // namespace host
