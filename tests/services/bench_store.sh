#!/usr/bin/env bash
# Builds and runs the key-value store benchmark (not part of ctest) and prints the ratios of the
# store's write and read to a bare sqlite3_exec of the same statement.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_store
"$build/bench_store" --benchmark_min_time=0.5 "$@"
