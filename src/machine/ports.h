// What the machine needs of the world: a clock, a terminal, a MIDI link, the files and the
// standard streams. The machine declares them and the host implements them; each is a
// small interface so that tests put their own in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace machine {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// A thing the machine can sleep on: a file descriptor to poll (real time) and/or the time
// of its next scheduled event (virtual time).
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual int wait_fd() const { return -1; }
  virtual uint64_t next_event_us() const { return kNever; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t now_us() = 0;
  // Time spent by the processor itself, e.g. one status-register read (about 1 us on the
  // original PC). A virtual clock moves on; a real one makes sure that much has elapsed.
  virtual void spend_us(uint64_t us) = 0;
  // Sleeps until the deadline, or until one of the sources has something (its fd is
  // readable, or its next event is due). Returns at once when the deadline has passed.
  virtual void wait(uint64_t deadline_us, const std::vector<InputSource*>& sources) = 0;
  // The wait of a program with nothing to do until input comes: no deadline of its own.
  // What the real world brings without a descriptor (a stop asked for just before the
  // sleep, a link that comes back) needs a look now and then, so by default the wait also
  // ends after kIdleSliceUs. False, at once, when no source could ever end the wait.
  static constexpr uint64_t kIdleSliceUs = 100000;
  virtual bool wait_for_input(const std::vector<InputSource*>& sources) {
    wait(now_us() + kIdleSliceUs, sources);
    return true;
  }
  // A run still going at this time is given up: a test's clock has such an end, so that a
  // script that never lets the program finish fails fast. kNever: none. Asked once, when a
  // machine is made on the clock.
  virtual uint64_t end_us() const { return kNever; }
};

struct InputEvent {
  // Interrupt and Suspend are the terminal's own keys for them (Ctrl-C, Ctrl-Z): the
  // terminal acts on them itself, the machine never sees them.
  enum class Kind { Key, Mouse, Resize, Interrupt, Suspend };
  Kind kind = Kind::Key;
  // Key: a PC key code as the BIOS buffers it: ascii, or 0 and a scan code.
  uint8_t ascii = 0;
  uint8_t scan = 0;
  // Mouse: pointer position in the driver's text-mode pixels (8 a cell) and buttons
  // (bit 0 left, bit 1 right, bit 2 middle) after the event.
  int x = 0;
  int y = 0;
  uint8_t buttons = 0;
};

struct CursorView {
  int col = 0, row = 0;  // 0-based
  bool visible = false;
};
struct PointerView {
  int col = 0, row = 0;  // 0-based cell
  bool visible = false;
};

class Terminal : public InputSource {
 public:
  // Takes the full screen. False (with a reason) when it cannot, e.g. no terminal.
  virtual bool take(std::string& why_not) = 0;
  // Gives the terminal back as it was. Safe to call more than once.
  virtual void give_back() = 0;
  virtual bool taken() const = 0;
  virtual bool has_colours() const = 0;
  // Shows the 80 x 25 cells (character, attribute), sending only what changed.
  virtual void present(const uint8_t* cells, const CursorView& cursor, const PointerView& pointer) = 0;
  // Appends the input that has arrived by now. Asked at every keyboard and mouse query:
  // a terminal whose look costs a system call keeps a pace of its own.
  virtual void poll_input(uint64_t now_us, std::vector<InputEvent>& out) = 0;
  // A line of the host's own on the screen's foot row (e.g. a lost MIDI link); empty clears.
  virtual void set_notice(const std::string& text) { (void)text; }
};

// The card's MIDI OUT and IN. Bytes carry their times on the MIDI wire.
class MidiLink : public InputSource {
 public:
  virtual bool open(std::string& error) = 0;
  virtual void close() {}
  // The card starts sending `byte` at `start_us`; it has crossed the wire 320 us later.
  virtual void send(uint8_t byte, uint64_t start_us) = 0;
  // At most this many bytes a call, and held while the machine has not taken them: a line
  // that delivers bytes without end fills no growing buffer. A turn comes every
  // millisecond or so, and the MIDI wire brings about three bytes a millisecond.
  static constexpr size_t kMostBytesHeld = 4096;
  // Appends the bytes that have fully arrived by `now_us`, oldest first.
  virtual void receive(uint64_t now_us, std::vector<uint8_t>& out) = 0;
  // A one-time message when the link has gone away or come back since the last call; else
  // empty. A lost link looks for its device again by itself.
  virtual std::string take_failure() { return {}; }
};

// Requests from outside the program to stop it (a signal, a hang-up), asked at every turn
// of the machine: answering must cost next to nothing.
class StopRequests {
 public:
  virtual ~StopRequests() = default;
  // The signal number of a request not yet taken, once; 0 when there is none.
  virtual int take_stop() = 0;
};

// Where the program's standard output and error go: the process's own streams.
class Streams {
 public:
  virtual ~Streams() = default;
  virtual void write_out(const char* text, size_t n) = 0;
  virtual void flush_out() = 0;
  virtual void write_err(const char* text, size_t n) = 0;
};

// The host's files and directories, as the DOS services need them. Paths are the host's,
// relative to the current directory. A call that fails says so; none throws.
class Files {
 public:
  enum class Kind { Missing, File, Directory, Link, Other };
  using Handle = int;
  static constexpr Handle kNoHandle = -1;

  virtual ~Files() = default;
  // What is at `path`; with `follow` false a link is reported as itself.
  virtual Kind kind(const std::string& path, bool follow) = 0;
  virtual bool read_link(const std::string& path, std::string& target) = 0;
  // The names in a directory, "." and ".." left out. False when it cannot be read.
  virtual bool list(const std::string& directory, std::vector<std::string>& names) = 0;
  // Whether an existing file may be opened for writing.
  virtual bool may_write(const std::string& path) = 0;

  virtual Handle open_read(const std::string& path) = 0;
  // A new file of a name of its own in `directory` (ending in '/', or empty for the current
  // one), told in `name`: with the owner and mode of the file `like` when there is one, else
  // the usual mode of a new file.
  virtual Handle create_temporary(const std::string& directory, const std::string& like, std::string& name) = 0;
  virtual int read_byte(Handle file) = 0;  // 0-255, or -1 at the end or on error
  virtual bool write_byte(Handle file, uint8_t value) = 0;
  virtual long long size(Handle file) = 0;  // -1 when it cannot be told
  // What was written is on the disk once this returns true.
  virtual bool sync(Handle file) = 0;
  virtual bool close(Handle file) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  virtual void remove(const std::string& path) = 0;
  // A rename is on the disk only once its directory is.
  virtual void sync_directory(const std::string& directory) = 0;

  virtual bool current_directory(std::string& path) = 0;
  virtual bool change_directory(const std::string& path) = 0;
  virtual bool make_directory(const std::string& path) = 0;
};

// The patch library, as the screens use it: read until the first change, opened for writing
// only then. Each call answers Done, NoLibrary (none where it is looked for) or Failed, and
// says why in `error` when it is not Done; none throws.
class Library {
 public:
  static constexpr size_t kPatchBytes = 448;
  struct Hit {
    int64_t id = 0;
    std::string name;
    std::vector<std::string> tags;  // in order
    bool favourite = false;
  };
  enum class Answer { Done, NoLibrary, Failed };
  enum class Change { Tag, Untag, Favourite, Unfavourite };

  virtual ~Library() = default;
  // The `limit` patches after the first `skip` whose name holds `pattern` (case ignored,
  // '*' and '?' as in file names) and that carry `tag` (empty: any), and in `more` how many
  // past them.
  virtual Answer find(const std::string& pattern, const std::string& tag, size_t skip, size_t limit,
                      std::vector<Hit>& hits, int64_t& more, std::string& error) = 0;
  // The kPatchBytes bytes of patch `id`, in the synthesizer's order.
  virtual Answer patch(int64_t id, uint8_t* bytes, std::string& error) = 0;
  // `tag` counts for Tag and Untag only.
  virtual Answer change(int64_t id, Change change, const std::string& tag, std::string& error) = 0;
};

}  // namespace machine
