// The streams port over the process's standard output and error.
#pragma once

#include "machine/ports.h"

namespace host {

class StdStreams : public machine::Streams {
 public:
  void write_out(const char* text, size_t n) override;
  void flush_out() override;
  void write_err(const char* text, size_t n) override;
};

}  // namespace host
