#include "host/std_streams.h"

#include <cstdio>

namespace host {

void StdStreams::write_out(const char* text, size_t n) { std::fwrite(text, 1, n, stdout); }

void StdStreams::flush_out() { std::fflush(stdout); }

void StdStreams::write_err(const char* text, size_t n) { std::fwrite(text, 1, n, stderr); }

}  // namespace host
