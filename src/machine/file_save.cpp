#include "machine/file_save.h"

namespace machine {

namespace {

using machine::Files;

std::string follow_links(Files& files, std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::string to;
    if (files.kind(path, false) != Files::Kind::Link || !files.read_link(path, to)) break;
    path = to[0] == '/' ? to : directory_of(path) + to;
  }
  return path;
}

}  // namespace

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileSave::begin(Files& port, const std::string& path) {
  *this = FileSave{};
  target = follow_links(port, path);
  const Files::Kind kind = port.kind(target, true);
  const bool exists = kind != Files::Kind::Missing;
  if (exists && kind != Files::Kind::File) {
    refusal = Refusal::NotAFile;
    return false;
  }
  // Whatever a plain open for writing refuses (a read-only file), this refuses too.
  if (exists && !port.may_write(target)) {
    refusal = Refusal::MayNotWrite;
    return false;
  }
  stream = port.create_temporary(directory_of(target), exists ? target : std::string(), temp);
  if (stream == Files::kNoHandle) {
    refusal = Refusal::CannotCreate;
    return false;
  }
  files = &port;
  return true;
}

bool FileSave::put(uint8_t byte) {
  if (!files || failed) return false;
  if (!files->write_byte(stream, byte)) failed = true;
  return !failed;
}

bool FileSave::finish() {
  if (!files) return false;
  Files& port = *files;
  bool ok = !failed;
  if (ok && !port.sync(stream)) ok = false;
  if (!port.close(stream)) ok = false;
  if (ok && !port.rename(temp, target)) ok = false;
  if (ok) port.sync_directory(directory_of(target));
  if (!ok) port.remove(temp);
  files = nullptr;
  return ok;
}

void FileSave::abandon() {
  if (!files) return;
  files->close(stream);
  files->remove(temp);
  files = nullptr;
}

}  // namespace machine
