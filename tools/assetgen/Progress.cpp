/*
 * Counts finished items under one mutex and reports them on stderr. The constructor fixes the
 * output style, step() updates the counters and prints, and the destructor writes the summary, so
 * the workers must be done before the object goes away.
 */
#include "tools/assetgen/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace assetgen {

Progress::Progress(std::string title, int total) : title_(std::move(title)), total_(total) {
  const char* ci = std::getenv("CI");
  // getenv returns null when CI is unset, so `ci` is checked before strcmp.
  fancy_ = isatty(STDERR_FILENO) && !(ci && std::strcmp(ci, "true") == 0);
}

Progress::~Progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fancy_) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s: %d of %d built, %d up to date, %d failed\n", title_.c_str(), built_,
               total_, done_ - built_ - failed_, failed_);
}

void Progress::step(const std::string& item, bool built, bool failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  built_ += built && !failed;
  failed_ += failed;
  if (fancy_) {
    const int width = 30;
    // 7 of 40 gives 7 * 30 / 40 = 5 marks; a total of zero shows a full bar instead of dividing by
    // zero.
    int filled = total_ ? done_ * width / total_ : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    // Padding and cutting the name to 48 characters lets a short name overwrite a longer one.
    std::fprintf(stderr, "\r%s [%s] %d/%d %-48.48s", title_.c_str(), bar.c_str(), done_, total_,
                 item.c_str());
    std::fflush(stderr);
  } else if (built || failed) {
    // Up-to-date items stay quiet so a second run prints only its summary.
    std::fprintf(stderr, "%s: [%d/%d] %s\n", title_.c_str(), done_, total_, item.c_str());
  }
}

}  // namespace assetgen
