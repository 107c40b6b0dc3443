// syxbox-sim: the simulated D-50 on a real line, a pseudo-terminal of its own or a device,
// paced at the MIDI rate on the real clock until interrupted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/device_link.h"
#include "sim/rtmidi_port.h"
#include "sim/synth.h"

namespace {

constexpr size_t kOutLimit = 65536;  // bytes held for a line that nobody reads

volatile sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

struct Args {
  bool pty = false;
  std::string line, rtmidi, bank, dump_bank, dump_temp;
  std::vector<std::string> values;  // --set, in order
  bool log = false;
  sim::Options options;
};

const char kUsage[] =
    "usage: syxbox-sim (--pty | --line PATH | --rtmidi NAME) [--device N] [--bank FILE.d50] [--set N:NAME=VALUE]...\n"
    "                  [--log] [--dump-bank FILE] [--dump-temp FILE] [faults]\n"
    "  --pty               make a pseudo-terminal and print its path, for syxbox --midi PATH\n"
    "  --line PATH         talk over a device (serial port, raw MIDI node); --device PATH\n"
    "                      says the same when PATH is not a number from 1 to 16\n"
    "  --device N          the unit number, 1-16 (1): system exclusive is taken and answered\n"
    "                      on device byte N - 1 alone, as the synthesizer set to MIDI channel N,\n"
    "                      and channel messages on channel N unless --channel says otherwise\n"
    "  --rtmidi NAME       make RtMidi ports NAME (ALSA sequencer, else JACK; alsa:NAME or\n"
    "                      jack:NAME chooses), for syxbox --midi rtmidi:NAME\n"
    "  --version           the version\n"
    "  --bank FILE.d50     start with the bank of that file\n"
    "  --set N:NAME=VALUE  then parameter NAME of patch N (1-64, or all) at VALUE as shown\n"
    "                      (\"3:upper.common.structure=4\", \"all:patch.reverb.type=5\"); again\n"
    "                      for more\n"
    "  --log               the traffic both ways, decoded, with times, on standard output\n"
    "  --dump-bank FILE    on the way out, the bank area's 34688 bytes as they are then\n"
    "  --dump-temp FILE    on the way out, the temporary area's 448 bytes as they are then\n"
    "timing and faults:\n"
    "  --latency-us N      from the end of a message to the first byte of the answer (2000)\n"
    "  --part-gap-us N     silence between the two DT1 answers of one RQ1 (0)\n"
    "  --channel N         the MIDI channel it listens on, 1-16 (1)\n"
    "  --no-answer         takes everything, answers nothing\n"
    "  --bad-checksum K    packet K of a transfer carries a wrong checksum\n"
    "  --cut-short K       packet K stops after --cut-after N data bytes (100)\n"
    "  --stray-bytes       loose data bytes before every answer\n"
    "  --foreign-sysex     another maker's system exclusive before every answer\n"
    "  --realtime-every N  a clock or active-sensing byte after every N bytes sent\n"
    "  --active-sensing-us N  active sensing whenever the line has been idle that long\n"
    "  --usb-bursts        bytes handed over in bursts, as a USB-MIDI interface does\n"
    "  --usb-frame-us N, --usb-jitter-us N, --seed N   the shape of those bursts\n"
    "  --whole-messages    a system exclusive goes out only once it is complete\n"
    "  --no-reject         a DAT it cannot store is met with silence, not RJC\n"
    "  --latency-jitter-us N  up to N us more before each answer\n"
    "  --busy-us N         busy that long more before answering a WSD or RQD\n"
    "  --reject K, --answer-err K, --silent K   packet K of a load (or dump) is met with\n"
    "                      RJC, ERR or nothing\n"
    "  --fault-times N     a packet sent again after ERR carries its fault N times in all (1)\n"
    "  --stall-every N, --stall-us N   a silence inside every message after each N bytes\n";

bool number(const char* text, uint64_t& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && text[0] != '-';
}

bool parse_args(int argc, char** argv, Args& a, std::string& error) {
  sim::Options& o = a.options;
  bool device_given = false, channel_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t n = 0;
    auto take_number = [&](uint64_t max) {
      if (!number(next, n) || n > max) {
        error = arg + " needs a number" + (max < 1000000000 ? " up to " + std::to_string(max) : "");
        return false;
      }
      ++i;
      return true;
    };
    if (arg == "--pty") a.pty = true;
    else if (arg == "--log") a.log = true;
    else if (arg == "--set") {
      if (!next) return error = "--set needs N:NAME=VALUE", false;
      a.values.push_back(next);
      ++i;
    } else if (arg == "--device" && number(next, n) && n >= 1 && n <= 16) {
      o.device = static_cast<uint8_t>(n - 1);
      device_given = true;
      ++i;
    } else if (arg == "--line" || arg == "--device" || arg == "--bank" || arg == "--dump-bank" ||
               arg == "--dump-temp" || arg == "--rtmidi") {
      if (!next)
        return error = arg + (arg == "--rtmidi"   ? " needs a port name"
                              : arg == "--device" ? " needs 1-16 or a path"
                                                  : " needs a path"),
               false;
      (arg == "--line" || arg == "--device" ? a.line
       : arg == "--bank"                    ? a.bank
       : arg == "--rtmidi"                  ? a.rtmidi
       : arg == "--dump-temp"               ? a.dump_temp
                                            : a.dump_bank) = next;
      ++i;
    } else if (arg == "--no-answer") o.no_answer = true;
    else if (arg == "--stray-bytes") o.stray_bytes = true;
    else if (arg == "--foreign-sysex") o.foreign_sysex = true;
    else if (arg == "--usb-bursts") o.usb_bursts = true;
    else if (arg == "--whole-messages") o.whole_messages = true;
    else if (arg == "--no-reject") o.reject_bad_dat = false;
    else if (arg == "--latency-us") {
      if (!take_number(60000000)) return false;
      o.latency_us = n;
    } else if (arg == "--part-gap-us") {
      if (!take_number(60000000)) return false;
      o.part_gap_us = n;
    } else if (arg == "--channel") {
      if (!take_number(16) || n == 0) return error = "--channel needs a number from 1 to 16", false;
      o.channel = static_cast<uint8_t>(n - 1);
      channel_given = true;
    } else if (arg == "--bad-checksum") {
      if (!take_number(1000)) return false;
      o.bad_checksum_packet = int(n);
    } else if (arg == "--cut-short") {
      if (!take_number(1000)) return false;
      o.cut_short_packet = int(n);
    } else if (arg == "--cut-after") {
      if (!take_number(256)) return false;
      o.cut_after_data = int(n);
    } else if (arg == "--realtime-every") {
      if (!take_number(100000)) return false;
      o.realtime_every = int(n);
    } else if (arg == "--active-sensing-us") {
      if (!take_number(60000000)) return false;
      o.active_sensing_us = n;
    } else if (arg == "--latency-jitter-us") {
      if (!take_number(60000000)) return false;
      o.latency_jitter_us = n;
    } else if (arg == "--busy-us") {
      if (!take_number(60000000)) return false;
      o.busy_us = n;
    } else if (arg == "--reject") {
      if (!take_number(1000)) return false;
      o.reject_packet = int(n);
    } else if (arg == "--answer-err") {
      if (!take_number(1000)) return false;
      o.err_packet = int(n);
    } else if (arg == "--silent") {
      if (!take_number(1000)) return false;
      o.silent_packet = int(n);
    } else if (arg == "--fault-times") {
      if (!take_number(1000) || n == 0) return false;
      o.fault_times = int(n);
    } else if (arg == "--stall-every") {
      if (!take_number(100000)) return false;
      o.stall_every = int(n);
    } else if (arg == "--stall-us") {
      if (!take_number(10000000)) return false;
      o.stall_us = n;
    } else if (arg == "--usb-frame-us") {
      if (!take_number(1000000) || n == 0) return false;
      o.usb_frame_us = n;
    } else if (arg == "--usb-jitter-us") {
      if (!take_number(1000000)) return false;
      o.usb_jitter_us = n;
    } else if (arg == "--seed") {
      if (!take_number(0xFFFFFFFFu)) return false;
      o.seed = uint32_t(n);
    } else return error = "unknown option " + arg, false;
  }
  // A unit takes its channel messages on the channel it is the number of.
  if (device_given && !channel_given) o.channel = o.device;
  if (int(a.pty) + int(!a.line.empty()) + int(!a.rtmidi.empty()) != 1)
    return error = "give one of --pty, --line PATH and --rtmidi NAME", false;
  return true;
}

// A bank file: 138 F7h-terminated records; records 0-135 each hold a packet's address,
// its data and FFh in place of the checksum.
bool load_bank(const std::string& path, sim::Memory& mem, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = path + ": cannot open: " + std::strerror(errno), false;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sim::Memory loaded = mem;
  size_t at = 0;
  for (int record = 0; record < 136; ++record) {
    std::vector<uint8_t> r;
    while (at < file.size() && file[at] != sim::kEox) r.push_back(file[at++]);
    if (at == file.size()) return error = path + ": ends in record " + std::to_string(record) + " of 136", false;
    ++at;
    const std::string where = path + ": record " + std::to_string(record) + ": ";
    size_t marker = 3;
    while (marker < r.size() && r[marker] != 0xFF) ++marker;
    if (r.size() < 4 || marker == r.size()) return error = where + "no address and FFh end marker", false;
    const uint32_t address = sim::addr_value(r[0], r[1], r[2]);
    for (size_t k = 3; k < marker; ++k) {
      uint8_t* cell = loaded.at(address + uint32_t(k - 3));
      if (!cell || r[k] >= 0x80) return error = where + "data outside the bank area or not 7-bit", false;
      *cell = r[k];
    }
  }
  mem = loaded;
  return true;
}

uint64_t now_us() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
}

// The line to the host. A pseudo-terminal keeps its own slave open too, so that the master
// never reads as hung up while no syxbox is connected.
struct Line {
  int fd = -1;
  int keep_slave = -1;
  std::string path;
  sim::RtMidiPort rtmidi;
  bool is_rtmidi = false;

  bool open_rtmidi(const std::string& name, std::string& error) {
    if (!rtmidi.open(name, error)) return false;
    is_rtmidi = true;
    fd = rtmidi.fd();
    path = "rtmidi:" + rtmidi.name();
    return true;
  }
  ssize_t write(const uint8_t* bytes, size_t n) { return is_rtmidi ? rtmidi.write(bytes, n) : ::write(fd, bytes, n); }
  ssize_t read(uint8_t* buf, size_t n) { return is_rtmidi ? rtmidi.read(buf, n) : ::read(fd, buf, n); }

  bool open_pty(std::string& error) {
    fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) return error = std::strerror(errno), false;
    path = ::ptsname(fd);
    keep_slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string why;
    if (keep_slave < 0 || !host::make_raw_line(keep_slave, why)) return error = path + ": " + why, false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
  }
  bool open_device(const std::string& device, std::string& error) {
    path = device;
    fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return error = device + ": " + std::strerror(errno), false;
    std::string why;
    if (::isatty(fd) && !host::make_raw_line(fd, why)) return error = device + ": " + why, false;
    return true;
  }
};

int run(const Args& args) {
  sim::Synth synth(args.options);
  std::string error;
  if (!args.bank.empty() && !load_bank(args.bank, synth.memory(), error)) {
    std::fprintf(stderr, "syxbox-sim: %s\n", error.c_str());
    return 2;
  }
  for (const std::string& v : args.values)
    if (!synth.memory().set_value(v, error)) {
      std::fprintf(stderr, "syxbox-sim: --set %s\n", error.c_str());
      return 2;
    }
  Line line;
  const bool opened = args.pty               ? line.open_pty(error)
                      : !args.rtmidi.empty() ? line.open_rtmidi(args.rtmidi, error)
                                             : line.open_device(args.line, error);
  if (!opened) {
    std::fprintf(stderr, "syxbox-sim: %s\n", error.c_str());
    return 2;
  }
  if (args.pty || line.is_rtmidi)
    std::printf("syxbox-sim: on %s; start syxbox --midi %s%s\n", line.path.c_str(), line.path.c_str(),
                line.is_rtmidi ? (" (" + line.rtmidi.api() + ")").c_str() : "");
  else std::printf("syxbox-sim: on %s\n", line.path.c_str());
  std::fflush(stdout);

  const uint64_t start = now_us();
  std::deque<sim::OutByte> out;  // scheduled, not yet written
  std::vector<uint8_t> due;
  size_t logged = 0;
  int status = 0;
  while (!g_stop) {
    uint64_t now = now_us() - start;
    // Write what has crossed the wire by now; a line nobody reads keeps it for later.
    for (const auto& b : synth.take_all_output()) out.push_back(b);
    due.clear();
    for (const auto& b : out) {
      if (b.deliver_us > now) break;
      due.push_back(b.value);
    }
    if (!due.empty()) {
      const ssize_t n = line.write(due.data(), due.size());
      if (n > 0) out.erase(out.begin(), out.begin() + n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        std::fprintf(stderr, "syxbox-sim: %s: %s\n", line.path.c_str(), std::strerror(errno));
        status = 1;
        break;
      }
    }
    if (args.log) {
      const auto& entries = synth.log().entries();
      for (; logged < entries.size(); ++logged) std::printf("%s\n", entries[logged].text().c_str());
      std::fflush(stdout);
    }
    // Sleep until the next byte is due, input comes, or a while has passed.
    if (out.size() > kOutLimit) out.erase(out.begin(), out.begin() + long(out.size() - kOutLimit));
    uint64_t wake = now + 20000;
    if (!out.empty()) wake = std::min(wake, out.front().deliver_us > now ? out.front().deliver_us : now + 1000);
    const timespec timeout{time_t((wake - now) / 1000000), long((wake - now) % 1000000) * 1000};
    pollfd p{line.fd, POLLIN, 0};
    const int ready = ::ppoll(&p, 1, &timeout, nullptr);
    now = now_us() - start;
    if (ready > 0 && (p.revents & POLLIN)) {
      uint8_t buf[512];
      const ssize_t n = line.read(buf, sizeof buf);
      if (n > 0) {
        for (ssize_t k = 0; k < n; ++k) synth.feed(buf[k], now);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        std::fprintf(stderr, "syxbox-sim: %s: %s\n", line.path.c_str(), n == 0 ? "closed" : std::strerror(errno));
        status = 1;
        break;
      }
    } else if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !args.pty) {
      std::fprintf(stderr, "syxbox-sim: %s: the device has gone\n", line.path.c_str());
      status = 1;
      break;
    }
    synth.idle_until(now);
  }
  auto dump = [&status](const std::string& path, const uint8_t* bytes, size_t n) {
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(n));
    if (!out.flush()) {
      std::fprintf(stderr, "syxbox-sim: %s: cannot write\n", path.c_str());
      status = 1;
    }
  };
  dump(args.dump_bank, synth.memory().bank.data(), synth.memory().bank.size());
  dump(args.dump_temp, synth.memory().temp.data(), synth.memory().temp.size());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  std::string error;
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--version") {
    std::printf("syxbox-sim %s\n", SYXBOX_VERSION);
    return 0;
  }
  if (!parse_args(argc, argv, args, error)) {
    std::fprintf(stderr, "syxbox-sim: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return run(args);
}
