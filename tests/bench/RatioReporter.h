#pragma once
// Every benchmark of ours runs beside a baseline in the same process, because the machines are
// shared and noisy: the figure that matters is the ratio. This reporter prints as the console
// reporter does, keeps each benchmark's time (its median when run with repetitions) and, at
// the end, prints each requested ratio as "ratio <label>: <ours / baseline>".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Asks for ours / baseline, both benchmark function names, to be printed at the end.
  void addRatio(std::string label, std::string ours, std::string baseline) {
    ratios_.push_back({std::move(label), std::move(ours), std::move(baseline)});
  }

  // The time of a benchmark (median with repetitions); 0 when it did not run.
  double time(const std::string& name) const {
    auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedRealTime();
        fromMedian_[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !fromMedian_[name]) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& r : ratios_) {
      double ours = time(r.ours), baseline = time(r.baseline);
      if (ours > 0 && baseline > 0) std::printf("ratio %s: %.2f\n", r.label.c_str(), ours / baseline);
    }
  }

 private:
  struct Ratio {
    std::string label, ours, baseline;
  };
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
  std::map<std::string, bool> fromMedian_;
};

}  // namespace bench
