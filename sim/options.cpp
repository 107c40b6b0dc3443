#include "sim/options.h"

#include <cstdlib>

namespace sim {
namespace {

bool number(const std::string& text, long min, long max, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return *end == '\0' && out >= min && out <= max;
}

}  // namespace

bool parse_options(const std::string& text, Options& options, std::string& error) {
  Options o = options;
  bool channel_given = false, device_given = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    long n = 0;
    bool ok = true;
    if (key == "no-answer") o.no_answer = true;
    else if (key == "stray") o.stray_bytes = true;
    else if (key == "foreign") o.foreign_sysex = true;
    else if (key == "usb") o.usb_bursts = true;
    else if (key == "whole") o.whole_messages = true;
    else if (key == "no-rjc") o.reject_bad_dat = false;
    else if (key == "latency-ms" && (ok = number(value, 0, 10000, n))) o.latency_us = uint64_t(n) * 1000;
    else if (key == "reply-latency-ms" && (ok = number(value, 0, 10000, n))) o.reply_latency_us = uint64_t(n) * 1000;
    else if (key == "packet-latency-ms" && (ok = number(value, 0, 10000, n))) o.packet_latency_us = uint64_t(n) * 1000;
    else if (key == "ack-latency-ms" && (ok = number(value, 0, 10000, n))) o.ack_latency_us = uint64_t(n) * 1000;
    else if (key == "latency-jitter-ms" && (ok = number(value, 0, 10000, n))) o.latency_jitter_us = uint64_t(n) * 1000;
    else if (key == "busy-ms" && (ok = number(value, 0, 60000, n))) o.busy_us = uint64_t(n) * 1000;
    else if (key == "reject" && (ok = number(value, 0, 1000, n))) o.reject_packet = int(n);
    else if (key == "err" && (ok = number(value, 0, 1000, n))) o.err_packet = int(n);
    else if (key == "silent" && (ok = number(value, 0, 1000, n))) o.silent_packet = int(n);
    else if (key == "fault-times" && (ok = number(value, 1, 1000, n))) o.fault_times = int(n);
    else if (key == "stall-every" && (ok = number(value, 1, 100000, n))) o.stall_every = int(n);
    else if (key == "stall-ms" && (ok = number(value, 0, 10000, n))) o.stall_us = uint64_t(n) * 1000;
    else if (key == "frame-us" && (ok = number(value, 1, 1000000, n))) o.usb_frame_us = uint64_t(n);
    else if (key == "gap-ms" && (ok = number(value, 0, 10000, n))) o.part_gap_us = uint64_t(n) * 1000;
    else if (key == "bad-sum" && (ok = number(value, 0, 1000, n))) o.bad_checksum_packet = int(n);
    else if (key == "cut" && (ok = number(value, 0, 1000, n))) o.cut_short_packet = int(n);
    else if (key == "cut-after" && (ok = number(value, 0, 256, n))) o.cut_after_data = int(n);
    else if (key == "realtime" && (ok = number(value, 1, 10000, n))) o.realtime_every = int(n);
    else if (key == "sensing-ms" && (ok = number(value, 1, 10000, n))) o.active_sensing_us = uint64_t(n) * 1000;
    else if (key == "jitter-ms" && (ok = number(value, 0, 100, n))) o.usb_jitter_us = uint64_t(n) * 1000;
    else if (key == "seed" && (ok = number(value, 0, 2147483647L, n))) o.seed = uint32_t(n);
    else if (key == "channel" && (ok = number(value, 1, 16, n))) o.channel = uint8_t(n - 1), channel_given = true;
    else if (key == "device" && (ok = number(value, 1, 16, n))) o.device = uint8_t(n - 1), device_given = true;
    else ok = false;
    if (!ok) {
      error = "simulated synthesizer: cannot use \"" + item + "\"";
      return false;
    }
  }
  // A unit takes its channel messages on the channel it is the number of.
  if (device_given && !channel_given) o.channel = o.device;
  options = o;
  return true;
}

}  // namespace sim
