#include "cli/progress_bar.h"

namespace cli {

void ProgressBar::show(const char* label, int done, int total) {
  if (!enabled_ || total <= 0) return;
  constexpr int kWidth = 40;
  const int filled = done * kWidth / total;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '-');
  std::fprintf(to_, "\r%-7s [%s] %3d/%d", label, bar.c_str(), done, total);
  std::fflush(to_);
  drawn_ = true;
}

void ProgressBar::end() {
  if (!drawn_) return;
  std::fputc('\n', to_);
  drawn_ = false;
}

}  // namespace cli
