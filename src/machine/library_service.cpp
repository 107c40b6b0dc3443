// The patch library service: the program's fixed buffers over the machine's library port.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"

namespace pc {
namespace {

static_assert(kLibraryPatchBytes == machine::Library::kPatchBytes);

constexpr const char* kNoPort = "No library on this machine";
std::string message;

machine::Library* port() { return machine::has_current() ? machine::current().library_port() : nullptr; }

LibraryAnswer answered(machine::Library::Answer a, std::string& error) {
  message = a == machine::Library::Answer::Done ? std::string() : std::move(error);
  switch (a) {
    case machine::Library::Answer::Done: return LibraryAnswer::Done;
    case machine::Library::Answer::NoLibrary: return LibraryAnswer::NoLibrary;
    case machine::Library::Answer::Failed: break;
  }
  return LibraryAnswer::Failed;
}

LibraryAnswer no_port() {
  message = kNoPort;
  return LibraryAnswer::NoLibrary;
}

// A text into a buffer of the program's: what does not fit is cut, a control code shown
// as '?', so that nothing read from the disk can move the cursor or overrun.
void copy_text(const std::string& text, char* out, size_t size) {
  const size_t n = std::min(text.size(), size - 1);
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out[i] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  out[n] = '\0';
}

}  // namespace

LibraryAnswer library_find(const char* pattern, const char* tag, long long skip, LibraryHit* hits, int most, int& count,
                           long long& more) {
  count = 0;
  more = 0;
  machine::Library* library = port();
  if (!library) return no_port();
  machine::current().tick();
  std::vector<machine::Library::Hit> found;
  int64_t past = 0;
  std::string error;
  const auto a = library->find(pattern ? pattern : "", tag ? tag : "", static_cast<size_t>(std::max(skip, 0LL)),
                               static_cast<size_t>(std::max(most, 0)), found, past, error);
  if (a == machine::Library::Answer::Done) {
    for (const machine::Library::Hit& h : found) {
      if (count == most) {
        ++past;
        continue;
      }
      LibraryHit& out = hits[count++];
      out.id = h.id;
      copy_text(h.name, out.name, sizeof out.name);
      std::string tags;
      for (const std::string& t : h.tags) tags += (tags.empty() ? "" : ",") + t;
      copy_text(tags, out.tags, sizeof out.tags);
      out.favourite = h.favourite;
    }
    more = past;
  }
  return answered(a, error);
}

LibraryAnswer library_patch(long long id, uint8_t* bytes) {
  machine::Library* library = port();
  if (!library) return no_port();
  machine::current().tick();
  std::string error;
  return answered(library->patch(id, bytes, error), error);
}

LibraryAnswer library_change(long long id, LibraryChange change, const char* tag) {
  machine::Library* library = port();
  if (!library) return no_port();
  machine::current().tick();
  using C = machine::Library::Change;
  const C c = change == LibraryChange::Tag         ? C::Tag
              : change == LibraryChange::Untag     ? C::Untag
              : change == LibraryChange::Favourite ? C::Favourite
                                                   : C::Unfavourite;
  std::string error;
  return answered(library->change(id, c, tag ? tag : "", error), error);
}

const char* library_message() { return message.c_str(); }

}  // namespace pc
