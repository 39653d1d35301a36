#!/usr/bin/env bash
# Runs the engine frame benchmark and prints the ratio of our visit-and-build cost to the cost
# of issuing the same draw calls straight to SDL's software renderer, both from one run.
# Usage: tests/engine/bench/run_engine_frame_bench.sh [build dir, default build]
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench_engine_frame" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json > "$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
ours = runs["BM_EngineVisitAndBuild"]["real_time"]
sdl = runs["BM_SdlRenderGeometrySameCalls"]["real_time"]
print(f"visit and build (200 sprites, 30 segments): {ours:.1f} us/frame")
print(f"same calls to SDL_RenderGeometry (software): {sdl:.1f} us/frame")
print(f"ratio engine / SDL: {ours / sdl:.3f}")
PY
