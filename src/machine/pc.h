// The PC as the program sees it: ports, the interrupt flag and vectors, software
// interrupts, video memory, the timer and the DOS services. This is the only header of
// the machine that program code includes; it knows nothing of the host behind it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---- I/O bus. An unmapped port reads FFh.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);

// ---- CPU interrupt flag.
void disable();
void enable();
bool interrupts_enabled();

// ---- Interrupt vectors: plain function pointers. Hardware lines 0-7 use vectors 08h-0Fh;
// the default handler of each line sends the end of interrupt.
using Handler = void (*)();
Handler get_vector(uint8_t vector);
void set_vector(uint8_t vector, Handler handler);

// ---- Software interrupts with a register set (10h video cursor, 11h equipment word,
// 16h keyboard, 33h mouse). High and low halves as on the 8086: ax = ah << 8 | al.
// Interrupt 16h function 1 (key waiting?) gives AX = the key, or 0 when none waits: no
// key has both its ASCII code and its scan code zero. Without a mouse driver,
// interrupt 33h leaves the registers as they were.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
void int86(uint8_t number, Regs& regs);

// ---- Text video memory: 80 x 25 cells of character and attribute. B800:0000 and
// B000:0000 are the same 4000 bytes.
constexpr uint16_t kColourVideoSegment = 0xB800;
constexpr uint16_t kMonoVideoSegment = 0xB000;
constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr size_t kVideoBytes = kScreenCols * kScreenRows * 2;
uint8_t* video_memory(uint16_t segment);
// The BIOS cursor position, 0-based; the terminal shows the text cursor there.
void set_cursor_position(int col, int row);

// ---- Timer. The devices keep running (interrupts land) while the program pauses.
void pause_ms(unsigned ms);
// Gives the machine a turn: host input is taken in and pending interrupts land. For
// loops that watch memory only an interrupt changes.
void yield();

// ---- DOS: standard streams and the end of the program.
void write_stdout(const char* text, size_t n);
void write_stderr(const char* text, size_t n);
// A buffered read of one character of standard input; -1 at its end.
int read_stdin_char();
// Normal end: buffered output flushed, the terminal given back. Does not return.
[[noreturn]] void exit_program(int status);
// Abnormal end: no flush, no exit handlers. Does not return.
[[noreturn]] void terminate_program(int status);

// ---- DOS files, binary, one byte at a time. Names are code page 437 and match an
// existing name without regard to case; the host's UTF-8 names are found in that form.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;
FileHandle file_open_read(const char* name);
// Opens a new file that takes the name only when it is closed whole (see file_close);
// until then an old file of that name is untouched.
FileHandle file_open_write(const char* name);
int file_read_byte(FileHandle file);  // 0-255, or -1 at the end of the file or on error
bool file_write_byte(FileHandle file, uint8_t value);
// For a written file: flushes it to the disk and only then puts it in place of the old
// name. False when any write or the flush failed; the old file is then still there.
bool file_close(FileHandle file);
// The size in bytes of an open file, or -1 for a bad handle.
long long file_size(FileHandle file);

// ---- DOS directories.
constexpr uint8_t kAttrDirectory = 0x10;
struct FindData {
  uint8_t attrib = 0;   // kAttrDirectory for a directory
  char name[256] = {};  // the whole name, in code page 437
};
// DOS matching rules: '*' and '?' wildcards over an 8.3-style name and extension, '*'
// alone matching names without an extension, case ignored. Attribute 0 finds ordinary
// files; kAttrDirectory finds directories and files. A subdirectory yields "." and ".."
// first; the rest come sorted without regard to case.
bool find_first(const char* pattern, uint8_t attrib, FindData& found);
bool find_next(FindData& found);
// The current directory as the host path. One that does not fit gives false and its end
// behind a leading "...", so the user still sees where they are.
bool get_current_directory(char* buffer, size_t size);
bool change_directory(const char* name);
bool make_directory(const char* name);

// ---- The patch library: a service of this machine's own, the original PC had none. Names
// and tags are code page 437 text, zero-terminated; a call that is not Done leaves its
// reason, one line for the screen, in library_message().
constexpr int kLibraryPatchBytes = 448;
constexpr int kLibraryNameBytes = 19;  // 18 characters and the zero
constexpr int kLibraryTagsBytes = 64;  // the tags, comma-separated, cut short when long
struct LibraryHit {
  long long id = 0;
  char name[kLibraryNameBytes] = {};
  char tags[kLibraryTagsBytes] = {};
  bool favourite = false;
};
enum class LibraryAnswer { Done, NoLibrary, Failed };
enum class LibraryChange { Tag, Untag, Favourite, Unfavourite };
// Up to `most` hits, after the first `skip`, whose name holds `pattern` ('*' and '?' as in
// file names, case ignored; empty: every name) with tag `tag` (empty: any); `count` how many
// were written, `more` how many matched past them.
LibraryAnswer library_find(const char* pattern, const char* tag, long long skip, LibraryHit* hits, int most, int& count,
                           long long& more);
LibraryAnswer library_patch(long long id, uint8_t* bytes);
LibraryAnswer library_change(long long id, LibraryChange change, const char* tag);
const char* library_message();

}  // namespace pc
