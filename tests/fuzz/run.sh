#!/usr/bin/env bash
# The fuzz targets of tests/fuzz, built with clang's libFuzzer (ASan + UBSan, the engine and the
# game instrumented too) in build-fuzz, each run for SECONDS (default 60) in parallel from its
# committed seed corpus. Fails when any target finds something; the reproducer is
# build-fuzz/findings/<target>/crash-*, and rerunning the target binary on it shows the fault.
#
#   tests/fuzz/run.sh [SECONDS]           build, then run
#   tests/fuzz/run.sh --build             build only (what the test command does before ctest)
#   tests/fuzz/run.sh --no-build [SECONDS] run what build-fuzz holds; exit 77 when it holds nothing
#
# Long mode: DOTGAME_LONG=1 runs each target for 4 hours unless SECONDS is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/build-fuzz
targets=(integer_list string_table bitmap_font image script)

mode=all
case "${1:-}" in
  --build) mode=build; shift ;;
  --no-build) mode=run; shift ;;
esac
default_seconds=60
if [ "${DOTGAME_LONG:-0}" = 1 ]; then default_seconds=14400; fi
seconds=${1:-$default_seconds}

if [ "$mode" != run ]; then
  # Instrument everything for coverage and the sanitizers; link only the targets with the
  # fuzzer's main. The asset tree is not needed, so nothing is generated.
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DDOTGAME_WERROR=ON -DDOTGAME_ASSETS_DIR="$out/no-assets" >/dev/null
  cmake --build "$out" --target fuzz_targets
fi
[ "$mode" = build ] && exit 0

for t in "${targets[@]}"; do
  if [ ! -x "$out/fuzz_$t" ]; then echo "fuzz: $out/fuzz_$t is not built (tests/fuzz/run.sh --build)"; exit 77; fi
done

echo "fuzz: running ${#targets[@]} targets side by side for ${seconds} s each"
status=0
pids=()
for t in "${targets[@]}"; do
  # The committed seeds stay as they are; what the run learns goes to a working corpus.
  work=$out/corpus/$t findings=$out/findings/$t
  mkdir -p "$work" "$findings"
  (cd "$findings" && ASAN_OPTIONS=detect_leaks=1 "$out/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
     -max_len=65536 -print_final_stats=1 "$work" "$root/tests/fuzz/corpus/$t" >"$out/fuzz_$t.log" 2>&1) &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $t: no finding in ${seconds} s ($(grep -ao 'stat::number_of_executed_units: [0-9]*' "$out/fuzz_$t.log" | grep -o '[0-9]*$' | tail -n 1) runs)"
  else
    status=1
    echo "fuzz: $t: FINDING, see $out/fuzz_$t.log and $out/findings/$t/"
    tail -n 40 "$out/fuzz_$t.log"
  fi
done
exit $status
