// dotgame-assetgen: builds the asset tree, traces the dot lists, draws the contact sheet.
//   generate      --source REPO --out ASSET_ROOT --stamps DIR [--jobs N]
//   trace         --source REPO --assets ASSET_ROOT --out DOTS_JSON [--jobs N]
//   contact-sheet --source REPO --assets ASSET_ROOT --dots DOTS_JSON --out PNG [--only W,W] [--columns N]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/assetgen/AssetPlan.h"
#include "tools/assetgen/ContactSheet.h"
#include "tools/assetgen/DotTracer.h"
#include "tools/assetgen/DotsFile.h"
#include "tools/assetgen/JobRunner.h"
#include "tools/assetgen/Log.h"
#include "tools/assetgen/Progress.h"
#include "tools/assetgen/Silhouette.h"

using namespace assetgen;

namespace {

// Bumped by hand when an output's form changes in a way the binary's own bytes would not show.
constexpr const char* kGeneratorVersion = "assetgen 1";

// Hashes the running executable through Linux's /proc, so a rebuilt tool with different bytes gets
// a different identity without anyone changing the version text.
std::string selfIdentity() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return std::string(kGeneratorVersion) + " " + JobRunner::hash(bytes.str());
}

// Reads name and value pairs from the word after the command. A name without a value at the end is
// dropped, a pair not starting with "--" is skipped, and a repeated name keeps its last value:
// "--out a --jobs" yields just out = a.
std::map<std::string, std::string> options(int argc, char** argv) {
  std::map<std::string, std::string> out;
  for (int i = 2; i + 1 < argc; i += 2)
    if (std::strncmp(argv[i], "--", 2) == 0) out[argv[i] + 2] = argv[i + 1];
  return out;
}

int generate(std::map<std::string, std::string>& opt) {
  AssetPlan plan({opt["source"], selfIdentity()});
  if (!plan.load()) return 1;
  std::vector<AssetJob> jobs = plan.jobs();
  // Indexing the map gives an empty string for an option that was not passed, so a missing --jobs
  // arrives here as 0.
  RunSummary summary = JobRunner::run(jobs, opt["out"], opt["stamps"],
                                      static_cast<unsigned>(std::atoi(opt["jobs"].c_str())), "assets");
  std::vector<std::string> placeholders;
  for (const AssetJob& job : jobs)
    if (job.placeholder) placeholders.push_back(job.outputs.front());
  // The list is kept beside the stamps so a reviewer can see what is still missing.
  std::ofstream list(opt["stamps"] + "/placeholders.txt", std::ios::trunc);
  // The file is truncated on opening and written even when there are no placeholders, so entries
  // from an earlier run do not linger.
  for (const std::string& p : placeholders) list << p << "\n";
  if (!placeholders.empty())
    std::fprintf(stderr, "assets: %zu placeholders still stand in (listed in %s/placeholders.txt)\n",
                 placeholders.size(), opt["stamps"].c_str());
  // Placeholders do not count as failures; the exit code follows the failed jobs alone.
  return summary.failed ? 1 : 0;
}

// Worker threads take pictures from a shared counter and leave their results in slots with the
// picture's index. The ranking and the saved file are made after the threads have joined.
int trace(std::map<std::string, std::string>& opt) {
  AssetPlan plan({opt["source"], ""});
  if (!plan.load()) return 1;
  const auto& pictures = plan.catalogue().pictures();
  // Sized before the threads start: workers fill separate elements without a lock, and the saved
  // order follows the catalogue, not the order of finishing.
  DotLists lists(pictures.size());
  // -1 marks a picture that could not be loaded and keeps it out of the ranking, since a real
  // overlap is 0 or more.
  std::vector<double> overlap(pictures.size(), -1);
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  Progress progress("trace", static_cast<int>(pictures.size()));
  auto work = [&] {
    // The atomic increment hands an index to one worker only; a worker stops when its index is
    // past the end.
    for (size_t i = next++; i < pictures.size(); i = next++) {
      const Picture& p = pictures[i];
      lists[i].first = p.word;
      Raster picture;
      bool loaded = picture.loadPng(opt["assets"] + "/medium/" + p.picture);
      // The given lists are copied as they stand; a picture sharing one's file shares its list.
      const Picture* owner = &p;
      // If no picture using this file has a fixed list, the owner stays the picture itself, the
      // lookup below finds nothing, and the outline is traced.
      for (const Picture& q : pictures)
        if (q.picture == p.picture && DotsFile::find(plan.fixedDots(), q.word)) owner = &q;
      // A fixed list needs no pixels, so it is taken whether or not the PNG loaded; the loaded
      // pixels then serve just the overlap figure.
      if (const auto* fixed = DotsFile::find(plan.fixedDots(), owner->word)) {
        lists[i].second = *fixed;
      } else if (loaded) {
        TraceResult result = DotTracer::trace(picture, p.dots);
        if (!result.ok()) {
          ASSETGEN_LOGE("trace", "%s: %s", p.word.c_str(), result.problem.c_str());
          ++failures;
        } else if (!result.note.empty()) {
          ASSETGEN_LOGI("trace", "%s: %s", p.word.c_str(), result.note.c_str());
        }
        // Whatever dots the tracer returned are stored, also after a problem; the failure count is
        // what makes the command end with 1.
        lists[i].second = result.dots;
      } else {
        ++failures;
      }
      // Fixed and traced lists are scored alike, against the cleaned-up mask and not the raw
      // alpha.
      if (loaded) overlap[i] = Silhouette::forTracing(picture).overlap(lists[i].second);
      progress.step(p.word, true);
    }
  };
  unsigned threads = JobRunner::usableCores();
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread runs the same work below; with one core no extra thread
  // is created.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The vectors are read without a lock from here on, which is sound only once all workers have
  // finished.
  for (std::thread& t : pool) t.join();
  std::vector<std::pair<double, std::string>> ranked;
  for (size_t i = 0; i < pictures.size(); ++i)
    if (overlap[i] >= 0) ranked.emplace_back(overlap[i], pictures[i].word);
  // Pairs sort by overlap and then by word, so equal scores come out in a stable order. With an
  // even count the median printed is the upper of the middle two: index 2 of 4.
  std::sort(ranked.begin(), ranked.end());
  if (!ranked.empty()) {
    std::fprintf(stderr, "trace: overlap median %.3f, minimum %.3f (%s); lowest:", ranked[ranked.size() / 2].first,
                 ranked.front().first, ranked.front().second.c_str());
    for (size_t i = 0; i < std::min<size_t>(8, ranked.size()); ++i)
      std::fprintf(stderr, " %s %.2f", ranked[i].second.c_str(), ranked[i].first);
    std::fputc('\n', stderr);
  }
  // The lists are saved even if some pictures failed, so the good results are kept while the exit
  // code still tells of the failure.
  if (!DotsFile::save(opt["out"], lists)) return 1;
  return failures ? 1 : 0;
}

int contactSheet(std::map<std::string, std::string>& opt) {
  AssetPlan plan({opt["source"], ""});
  if (!plan.load()) return 1;
  DotLists dots;
  if (!DotsFile::load(opt["dots"], dots)) return 1;
  std::vector<std::string> only;
  std::stringstream words(opt["only"]);
  // Empty pieces are skipped, so "a,,b" gives a and b, and leaving out --only gives an empty list.
  for (std::string w; std::getline(words, w, ',');)
    if (!w.empty()) only.push_back(w);
  // count() tells a missing --columns from a given one: without it, atoi of an empty string would
  // pass 0 instead of the default 8.
  return ContactSheet::make(plan.catalogue(), dots, opt["assets"], only, opt["out"],
                            opt.count("columns") ? std::atoi(opt["columns"].c_str()) : 8)
             ? 0
             : 1;
}

}  // namespace

// Exit codes: 2 for a missing or unknown command, 1 when the work failed, 0 on success.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s generate|trace|contact-sheet --option value ...\n", argv[0]);
    return 2;
  }
  std::map<std::string, std::string> opt = options(argc, argv);
  std::string command = argv[1];
  if (command == "generate") return generate(opt);
  if (command == "trace") return trace(opt);
  if (command == "contact-sheet") return contactSheet(opt);
  std::fprintf(stderr, "unknown command '%s'\n", command.c_str());
  return 2;
}
