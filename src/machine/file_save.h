// Saving a file whole or not at all, by the rules of a plain open for writing, over the
// files port: the one way every save goes, the screens' (the DOS services) and the
// command line's alike.
#pragma once

#include <string>

#include "machine/ports.h"

namespace machine {

// A link is written through to the file it names. An existing file must be a file that a
// plain open for writing would take; the new one keeps its owner and mode. The bytes go to
// a temporary in the target's directory, which is synced, renamed over the target, and the
// directory synced: on any failure the old file stays as it was and no temporary is left.
struct FileSave {
  enum class Refusal { None, NotAFile, MayNotWrite, CannotCreate };

  Files* files = nullptr;
  Files::Handle stream = Files::kNoHandle;
  std::string target;   // the file written, links followed
  std::string temp;     // where it is written until it is whole
  bool failed = false;  // a byte was not taken
  Refusal refusal = Refusal::None;

  // Begins the save of `path` (a path of the port's own); false, and nothing made, when it
  // is refused.
  bool begin(Files& port, const std::string& path);
  bool put(uint8_t byte);
  // The file in place; false, the temporary gone, when a byte or any step failed.
  bool finish();
  // The temporary gone, the old file as it was.
  void abandon();
  bool open() const { return files != nullptr; }
};

// The directory part of a path, ending in '/', or empty for the current one.
std::string directory_of(const std::string& path);

}  // namespace machine
