// The pieces the commands share: the parsed arguments, the one-line errors, and banks and
// patches taken from files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "formats/formats.h"

namespace cli {

struct Invocation {
  std::string command;
  std::vector<std::string> files;  // the positional arguments, in order
  std::string midi;
  int device = 1;  // the synthesizer's unit number, 1-16
  bool verify = false;
  int retries = 2;     // a bad packet of a dump or load asked for or sent again (ERR)
  bool paced = false;  // load on the screens' fixed schedule, not gated by the answers
};

class Job {
 public:
  Job(const Invocation& inv, CommandWorld& world) : inv(inv), world(world) {}
  // "syxbox COMMAND: text" on standard error; gives the status back.
  int fail(int status, const std::string& text);
  // The file read and judged; false (the error already written) when it gives neither
  // wanted kind.
  bool read_bank(const std::string& path, syxbox::formats::BankImage& bank);
  bool read_patch(const std::string& path, syxbox::formats::PatchRecords& patch);
  bool read_contents(const std::string& path, syxbox::formats::Contents& c);
  bool read_kind(const std::string& path, bool bank, syxbox::formats::Contents& c);
  // Saved atomically; false (the error written) when it cannot be.
  bool save(const std::string& path, const syxbox::formats::Bytes& bytes);
  // Whether a save of `path` would be begun, asked before a transfer; false (the error
  // written) when not.
  bool can_save(const std::string& path);
  // In the format of the path's extension, which check_output has allowed.
  bool save_bank(const std::string& path, const syxbox::formats::BankImage& bank);
  bool save_patch(const std::string& path, const syxbox::formats::PatchRecords& patch);
  // The status to give when `path` is not a file of one of the kinds (2), else 0.
  int check_output(const std::string& path, bool bank);
  // 2 (said) when the output is the file of the input, which writing it would replace.
  int check_not_input(const std::string& output, const std::string& input);
  void print(const std::string& text);

  const Invocation& inv;
  CommandWorld& world;
  int status = kExitDone;
};

// `text` as a JSON string, quotes and all; a byte that is not part of a UTF-8 character
// becomes U+FFFD, and `exact` (when given) is then false.
std::string json_string(std::string_view text, bool* exact = nullptr);

// "--name VALUE" or "--name=VALUE" at args[i] (i moved past the value): true when it is that
// option, with value empty when none was given.
bool option_value(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value);

// Whether a command's name is among a family's names.
template <size_t N>
bool named_among(const std::string& command, const char* const (&names)[N]) {
  for (const char* name : names)
    if (command == name) return true;
  return false;
}

// 1-64 as given; false for anything else.
bool parse_patch_number(const std::string& text, int& n);

constexpr const char* kDiffUsage = "diff A B [--bytes]";
constexpr const char* kRestOfBankDiffers = "the rest of the bank area (past the 64 patches) differs\n";
bool rest_of_bank_equal(const syxbox::formats::BankImage& a, const syxbox::formats::BankImage& b);
// diff --bytes of two banks: a line a patch that differs in any byte (number, name in A,
// name in B), and the rest of the bank area; kExitFailed when anything differs.
int bank_slot_diff(Job& job, const syxbox::formats::BankImage& a, const syxbox::formats::BankImage& b);

int run_transfer(Job& job);
// Asks every device byte in turn which one the synthesizer answers on.
int run_probe(Job& job);
bool is_transfer(const std::string& command);

}  // namespace cli
