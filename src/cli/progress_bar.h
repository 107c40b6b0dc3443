// A transfer's progress on standard error when that is a terminal: one line, redrawn.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

class ProgressBar {
 public:
  ProgressBar(std::FILE* to, bool enabled) : to_(to), enabled_(enabled) {}
  void show(const char* label, int done, int total);
  // Ends the line, if one was drawn.
  void end();

 private:
  std::FILE* to_;
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace cli
