#include "sim/traffic_log.h"

#include <cstdio>

#include "sim/sysex.h"

namespace sim {

LogEntry decode_sysex(const std::vector<uint8_t>& msg, bool complete, uint8_t device) {
  LogEntry e;
  e.complete = complete;
  size_t end = msg.size() - (complete ? 1 : 0);  // F7h excluded
  if (end < 2 || msg[1] != kRoland || (end >= 4 && (msg[2] != device || msg[3] != kModelD50))) {
    e.name = "foreign sysex";
    e.key = end >= 2 ? msg[1] : -1;
    e.size = int(msg.size());
    return e;
  }
  if (end < 5) {
    e.name = "Roland";
    e.checksum_ok = false;
    return e;
  }
  uint8_t cmd = msg[4];
  if (const char* n = command_name(cmd)) {
    e.name = n;
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Roland %02Xh", cmd);
    e.name = buf;
  }
  const uint8_t* body = msg.data() + 5;
  size_t n = end - 5;  // address, data or size, checksum
  if (n >= 3) e.address = addr_value(body[0], body[1], body[2]);
  switch (cmd) {
    case kRQ1:
    case kRQD:
    case kWSD:
      if (n >= 6) e.size = int(addr_value(body[3], body[4], body[5]));
      if (n == 7 && complete) {
        e.checksum = body[6];
        e.checksum_ok = roland_checksum(body, 6) == body[6];
      } else {
        e.checksum_ok = false;
      }
      break;
    case kDT1:
    case kDAT:
      if (complete && n >= 4) {
        e.size = int(n - 4);
        e.checksum = body[n - 1];
        e.checksum_ok = roland_checksum(body, n - 1) == body[n - 1];
      } else {
        e.size = n >= 3 ? int(n - 3) : 0;
        e.checksum_ok = false;
      }
      break;
    default: e.checksum_ok = complete && n == 0; break;
  }
  return e;
}

std::string LogEntry::text() const {
  char head[48];
  std::snprintf(head, sizeof head, "%11.3f ms %s ", double(t_us) / 1000.0, dir == Dir::In ? "in " : "out");
  std::string s = head + name;
  char buf[96];
  bool has_sum = name == "RQ1" || name == "RQD" || name == "WSD" || name == "DT1" || name == "DAT";
  if (has_sum) {
    bool sized = name == "RQ1" || name == "RQD" || name == "WSD";
    std::snprintf(buf, sizeof buf, " %s %s %d", addr_text(address).c_str(), sized ? "size" : "data", size);
    s += buf;
    if (checksum >= 0) {
      std::snprintf(buf, sizeof buf, " sum %02X %s", unsigned(checksum), checksum_ok ? "good" : "bad");
      s += buf;
    }
  } else if (name == "note on" || name == "note off" || name == "control") {
    std::snprintf(buf, sizeof buf, " %d %d", key, value);
    s += buf;
  } else if (name == "program change") {
    std::snprintf(buf, sizeof buf, " %d", key);
    s += buf;
  } else if (name == "foreign sysex") {
    std::snprintf(buf, sizeof buf, " id %02X, %d bytes", unsigned(key & 0xFF), size);
    s += buf;
  } else if (name == "lone status" || name == "channel message") {
    std::snprintf(buf, sizeof buf, " %02X", unsigned(key & 0xFF));
    s += buf;
  } else if (name == "stray") {
    std::snprintf(buf, sizeof buf, " %02Xh, %d byte%s", unsigned(key & 0xFF), size, size == 1 ? "" : "s");
    s += buf;
  }
  if (channel > 0) {
    std::snprintf(buf, sizeof buf, " ch %d", channel);
    s += buf;
  }
  if (!complete) s += " cut short";
  if (!note.empty()) s += " (" + note + ")";
  return s;
}

std::vector<std::string> TrafficLog::lines() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.text());
  return out;
}

std::vector<LogEntry> TrafficLog::find(const std::string& name, Dir dir) const {
  std::vector<LogEntry> out;
  for (const auto& e : entries_)
    if (e.name == name && e.dir == dir) out.push_back(e);
  return out;
}

}  // namespace sim
