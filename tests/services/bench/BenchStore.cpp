// The cost of the key-value store beside bare SQLite: one write and one read through the store,
// and the same statement run with sqlite3_exec on a connection set up the same way (WAL,
// synchronous=FULL). Prints the two ratios after the runs; the ratio is the figure to watch,
// since absolute times depend on the disk's sync cost.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine/base/Log.h"
#include "engine/storage/KeyValueStore.h"
#include "tests/bench/RatioReporter.h"

namespace {

std::string benchDir() {
  static std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dotgame-bench-XXXXXX";
    return std::string(mkdtemp(pattern.data()));
  }();
  return dir;
}

sqlite3* openBare(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
               "INSERT OR REPLACE INTO entries VALUES('key_setting_language', 1)",
               nullptr, nullptr, nullptr);
  return db;
}

void StoreWrite(benchmark::State& state) {
  engine::KeyValueStore store(benchDir() + "/store.sqlite3");
  int value = 0;
  for (auto _ : state) store.setInt("key_setting_language", ++value & 1);
}

void BareExecWrite(benchmark::State& state) {
  sqlite3* db = openBare(benchDir() + "/bare.sqlite3");
  int value = 0;
  for (auto _ : state) {
    std::string sql = "INSERT INTO entries(key, value) VALUES('key_setting_language', " + std::to_string(++value & 1) +
                      ") ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

void StoreRead(benchmark::State& state) {
  engine::KeyValueStore store(benchDir() + "/store.sqlite3");
  store.setInt("key_setting_language", 1);
  for (auto _ : state) benchmark::DoNotOptimize(store.getInt("key_setting_language", 0));
}

int readValue(void* out, int, char** values, char**) {
  *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : 0;
  return 0;
}

void BareExecRead(benchmark::State& state) {
  sqlite3* db = openBare(benchDir() + "/bare.sqlite3");
  for (auto _ : state) {
    int value = 0;
    sqlite3_exec(db, "SELECT value FROM entries WHERE key = 'key_setting_language'", readValue, &value, nullptr);
    benchmark::DoNotOptimize(value);
  }
  sqlite3_close(db);
}

BENCHMARK(StoreWrite);
BENCHMARK(BareExecWrite);
BENCHMARK(StoreRead);
BENCHMARK(BareExecRead);

}  // namespace

int main(int argc, char** argv) {
  engine::logSetMinimumPriority(engine::LogPriority::Warn);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.addRatio("store/bare write", "StoreWrite", "BareExecWrite");
  reporter.addRatio("store/bare read", "StoreRead", "BareExecRead");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(benchDir(), ignored);
  return 0;
}
