#!/usr/bin/env bash
# Builds the benchmarks in an optimised tree of their own and runs every one of them.
# Each benchmark reports our code beside a baseline measured in the same run, so the figure
# that matters is the ratio; results also land as JSON in build-bench/results/.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOTGAME_ASSETS_DIR="$PWD/build/assets" >/dev/null
targets=$(ninja -C build-bench -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ -z "$targets" ]; then echo "bench: no benchmarks found"; exit 1; fi
cmake --build build-bench --target $targets
mkdir -p build-bench/results
for t in $targets; do
  bin=$(find build-bench -type f -name "$t" -perm -u+x | head -n 1)
  echo "== $t"
  "$bin" --benchmark_out="build-bench/results/$t.json" --benchmark_out_format=json "$@"
done
