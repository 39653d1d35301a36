#pragma once
// Runs asset jobs over all cores and skips those already built from the same inputs: each job
// states a key (every input byte and parameter its outputs depend on); a stamp per job holds
// the key's hash, and a job runs only when an output is missing or the stamp differs.
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct AssetJob {
  std::string label;                 // what the progress shows
  std::vector<std::string> outputs;  // paths relative to the output root
  std::string key;
  bool placeholder = false;
  // Writes every output under the root; false (after one log line) on failure. Runs on a
  // worker thread; must touch only its own outputs.
  std::function<bool(const std::string& root)> build;
};

struct RunSummary {
  int built = 0, upToDate = 0, failed = 0;
};

class JobRunner {
 public:
  // 64-bit FNV-1a as 16 hex digits.
  static std::string hash(const std::string& bytes);
  // The cores this process may run on (its CPU affinity, as `taskset` or a container sets it),
  // not every core of the machine.
  static unsigned usableCores();
  // `threads` 0 means one per usable core. Stamps live under `stampDir`, away from the asset tree.
  static RunSummary run(std::vector<AssetJob>& jobs, const std::string& root,
                        const std::string& stampDir, unsigned threads, const std::string& title);
};

}  // namespace assetgen
