#pragma once
// Progress of a batch on stderr: a redrawn bar on a terminal, plain lines when stderr is not a
// terminal or CI is "true". Thread-safe: workers report as they finish.
#include <mutex>
#include <string>

namespace assetgen {

class Progress {
 public:
  Progress(std::string title, int total);
  ~Progress();
  // One item done; `built` false when it was already up to date.
  void step(const std::string& item, bool built, bool failed = false);
  bool fancy() const { return fancy_; }

 private:
  std::mutex mutex_;
  std::string title_;
  int total_ = 0, done_ = 0, built_ = 0, failed_ = 0;
  bool fancy_ = false;
};

}  // namespace assetgen
