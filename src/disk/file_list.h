// The list of files the bank and patch loaders offer: up to 63 names of the current
// directory, then "---EXIT---".
#pragma once

#include <string>
#include <vector>

#include "disk/file_names.h"

namespace syxbox {

constexpr int kFileListEntries = 64;
constexpr int kFileListNames = kFileListEntries - 1;
constexpr int kFullNameBytes = 256;

// As shown, 12 characters at most (a longer host name shortened with the mark).
extern char file_list[kFileListEntries][kShownNameBytes];

// Fills the list from a search of the current directory for each pattern in turn (ordinary
// files), in the order found; returns the number of entries, the EXIT entry included (1-64).
int build_file_list(const std::vector<std::string>& patterns);
// The whole host name of entry i, by which the file is opened.
const char* file_list_full_name(int i);
// The entries at the picker's cells of the active window (3, 3) onwards, and on the
// window's bottom row how many names found have no room in the list.
void print_file_list(int count);
// The line under a list that says how many names it has no room for.
constexpr const char* kUnlistedText = " %d more names not shown ";

// The loaders' window: cleared, the current directory on its first row, the list of files
// of the patterns drawn (in mode 3 the text attribute 0Fh), the pointer shown; returns the
// number of entries as build_file_list does.
int show_file_list(const std::vector<std::string>& patterns, int video_mode_arg);

// Window columns 30-76 of the loaders' window's first two rows, where the picked name and
// what befell it are shown.
constexpr int kStatusRowCells = 47;

// A picker result that names a file, not EXIT, Esc or a place past the list.
bool picks_a_file(int result, int count);

// The current directory as shown on a line of `room` characters.
void current_directory_text(char* text, int size, int room);

}  // namespace syxbox
