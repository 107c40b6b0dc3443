// The command line's progress bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cli/progress_bar.h"

namespace {

TEST(ProgressBar, DrawsOneLineRedrawnAndEndsItOnlyWhenDrawn) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  {
    cli::ProgressBar off(f, false);
    off.show("dump", 5, 136);
    off.end();
    cli::ProgressBar on(f, true);
    on.show("dump", 0, 136);
    on.show("dump", 68, 136);
    on.end();
  }
  std::fclose(f);
  const std::string out(buf, len);
  std::free(buf);
  EXPECT_EQ(
      "\rdump    [----------------------------------------]   0/136"
      "\rdump    [####################--------------------]  68/136\n",
      out);
}

}  // namespace
