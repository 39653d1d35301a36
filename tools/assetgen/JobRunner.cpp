/*
 * Runs a list of jobs on several threads and skips those whose stamp and outputs are current.
 * Workers share one atomic index and three counters; each compares the key's hash with the stamp,
 * builds if needed, then updates the stamp. Every job needs at least one output, because the first
 * one names its stamp.
 */
#include "tools/assetgen/JobRunner.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/assetgen/Progress.h"

namespace assetgen {

std::string JobRunner::hash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  // Reading bytes as unsigned keeps values above 127 from being sign-extended into the hash.
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

unsigned JobRunner::usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  // `hardware_concurrency` may answer 0, so at least one is returned.
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

std::string stampPath(const std::string& stampDir, const std::string& output) {
  std::string name = output;
  for (char& c : name)
    if (c == '/') c = '~';
  return stampDir + "/" + name + ".stamp";
}

// A missing file reads as empty text, which never equals a 16 digit hash, so a job without a stamp
// is built.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RunSummary JobRunner::run(std::vector<AssetJob>& jobs, const std::string& root,
                          const std::string& stampDir, unsigned threads, const std::string& title) {
  std::filesystem::create_directories(stampDir);
  if (threads == 0) threads = usableCores();
  Progress progress(title, static_cast<int>(jobs.size()));
  std::atomic<size_t> next{0};
  std::atomic<int> built{0}, fresh{0}, failed{0};
  auto work = [&] {
    // Each increment hands an index to exactly one thread.
    for (size_t i = next++; i < jobs.size(); i = next++) {
      AssetJob& job = jobs[i];
      std::string digest = hash(job.key);
      std::string stamp = stampPath(stampDir, job.outputs.front());
      bool current = readText(stamp) == digest;
      for (const std::string& out : job.outputs)
        current = current && std::filesystem::exists(root + "/" + out);
      if (current) {
        ++fresh;
        progress.step(job.label, false);
        continue;
      }
      if (!job.build(root)) {
        ++failed;
        // A failed build may have left partial outputs. Without this, going back to the previous
        // key would match the old stamp and accept them.
        std::filesystem::remove(stamp);
        progress.step(job.label + " FAILED", false, true);
        continue;
      }
      // Stamped only after success, so an interrupted build is not taken for current.
      std::ofstream(stamp, std::ios::trunc) << digest;
      ++built;
      progress.step(job.label, true);
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works too: 4 threads means 3 in the pool.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return {built.load(), fresh.load(), failed.load()};
}

}  // namespace assetgen
