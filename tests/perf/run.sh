#!/usr/bin/env bash
# Whole-process measurements, each beside a baseline taken in the same run:
#   start-up     launch to the first drawn splash frame (a headless run of one frame), warm and
#                cold (our binaries, libraries and start-up assets evicted from the page cache),
#                beside the host alone printing its help;
#   memory       two full decks dealt in process: growth after the first, peak, what the texture
#                cache holds, beside the decoded size of the largest background plus picture;
#   frame        instructions per frame inside Engine::frame while tracing the octopus
#                (callgrind, repeatable), beside the 16.7 ms budget from bench_game's time;
#   asset build  generating every asset from a clean tree on 2 cores, then the no-op rebuild.
# Optimised tree: build-rel/perf (own asset tree for the build measurement: build-rel/asset-tree).
# Results as JSON in build-rel/perf/results/. usage: tests/perf/run.sh [startup|memory|frame|assets]...
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tree=$root/build-rel/perf
assets=${DOTGAME_ASSETS:-$root/build-rel/assets}
results=$tree/results
what=("$@")
[ ${#what[@]} -eq 0 ] && what=(startup memory frame assets)
mkdir -p "$results"

cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOTGAME_ASSETS_DIR="$assets" >/dev/null
cmake --build "$tree" --target dotgame dotgame_lib perf_memory perf_frame_probe bench_game >/dev/null

for item in "${what[@]}"; do
  case $item in
  startup)
    echo "== start-up"
    python3 - "$tree" "$assets" "$results/startup.json" <<'EOF'
import glob, json, os, statistics, subprocess, sys, tempfile, time
tree, assets, out = sys.argv[1:]
host = os.path.join(tree, "dotgame")
libs = glob.glob(os.path.join(tree, "lib", "*.so"))
startup_assets = [os.path.join(assets, p) for p in ("medium/splash.png", "json/en.json", "sounds/background_music.mp3")]
startup_assets += glob.glob(os.path.join(assets, "medium/fonts/*/*"))

def evict():
    for path in [host] + libs + startup_assets:
        try:
            fd = os.open(path, os.O_RDONLY)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)
        except OSError:
            pass

def timed(args, cold, marker=None):
    """Seconds from the start to `marker` appearing (the state the run writes after its one
    frame), or to the exit when there is no marker; and to the exit."""
    if cold:
        evict()
    if marker and os.path.exists(marker):
        os.unlink(marker)
    start = time.perf_counter()
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = None
    while process.poll() is None:
        if marker and first is None and os.path.exists(marker):
            first = time.perf_counter() - start
        time.sleep(0.0002)
    end = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("start-up: %s failed" % args)
    if marker and first is None and os.path.exists(marker):
        first = end
    return (first if marker else end), end

with tempfile.TemporaryDirectory() as data:
    marker = os.path.join(data, "first-frame.json")
    game = [host, "--headless", "--frames", "1", "--assets", assets, "--data-dir", data,
            "--locale", "en_US.UTF-8", "--epoch", "0", "--state", marker]
    baseline = [host, "--help"]
    for _ in range(3):
        timed(game, False, marker)
    figures = {}
    for label, cold in (("warm", False), ("cold", True)):
        g, whole, b = [], [], []
        for _ in range(15):  # interleaved, so load on the machine hits both alike
            first, end = timed(game, cold, marker)
            g.append(first)
            whole.append(end)
            b.append(timed(baseline, cold)[1])
        figures[label] = {"firstFrameMs": round(statistics.median(g) * 1000, 1),
                          "wholeRunMs": round(statistics.median(whole) * 1000, 1),
                          "hostHelpMs": round(statistics.median(b) * 1000, 1),
                          "ratio": round(statistics.median(g) / statistics.median(b), 2)}
        print("start-up %s: first splash frame %.1f ms (whole run %.1f ms), host --help %.1f ms, ratio %.2f (medians of 15); target < 150 ms warm"
              % (label, figures[label]["firstFrameMs"], figures[label]["wholeRunMs"], figures[label]["hostHelpMs"], figures[label]["ratio"]))
json.dump(figures, open(out, "w"), indent=1)
EOF
    ;;
  memory)
    echo "== memory"
    DOTGAME_ASSETS="$assets" "$tree/perf_memory" | tee "$results/memory.json" | python3 -c '
import json, sys
m = json.load(sys.stdin)
mib = lambda b: b / 2**20
print("memory: peak %.1f MiB, growth over the second deck %.2f MiB (target <= 2), floor %.1f MiB (largest background + picture decoded)"
      % (mib(m["peak"]), mib(m["growth"]), mib(m["floor"])))
print("memory: texture cache at the end: %d textures: %s" % (len(m["textures"]), ", ".join(t.split("medium/")[-1] for t in m["textures"])))'
    ;;
  frame)
    echo "== frame"
    frames=600
    out=$tree/callgrind.out
    DOTGAME_ASSETS="$assets" valgrind --tool=callgrind --callgrind-out-file="$out" \
      --toggle-collect='engine::Engine::frame(double)' "$tree/perf_frame_probe" "$frames" 2>"$tree/callgrind.log" >/dev/null
    ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out" | head -n 1)
    [ -z "$ir" ] && ir=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out" | head -n 1)
    echo "frame: $((ir / frames)) instructions per frame inside Engine::frame (callgrind, $frames frames tracing the octopus)"
    echo "{\"frames\": $frames, \"instructions\": $ir, \"perFrame\": $((ir / frames))}" >"$results/frame_callgrind.json"
    "$tree/bench_game" --benchmark_filter=tracingOctopusFrame --benchmark_format=json 2>/dev/null \
      >"$results/frame_time.json"
    python3 -c '
import json, sys
b = [x for x in json.load(open(sys.argv[1]))["benchmarks"] if x["name"].startswith("tracingOctopusFrame")][0]
us = b["cpu_time"] if b["time_unit"] == "us" else b["cpu_time"] / 1000
print("frame: %.1f us CPU per frame = %.2f %% of the 16.7 ms budget (target <= 1 %%)" % (us, us / 16666.7 * 100))' \
      "$results/frame_time.json"
    ;;
  assets)
    echo "== asset build (2 cores)"
    atree=$root/build-rel/asset-tree
    rm -rf "$atree"
    # Clean means no cached voices either: the sound generator keeps them under XDG_CACHE_HOME.
    export XDG_CACHE_HOME=$atree/empty-cache
    cmake -S . -B "$atree" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    start=$(date +%s.%N)
    cmake --build "$atree" --target assets -j 2 2>&1 | grep -E '^\[|assets:|sound:' | tail -n 6
    clean=$(echo "$(date +%s.%N) - $start" | bc)
    start=$(date +%s.%N)
    noop_output=$(cmake --build "$atree" --target assets -j 2)
    noop=$(echo "$(date +%s.%N) - $start" | bc)
    echo "$noop_output" | tail -n 2
    # CMake's own check of the source globs always runs; count the steps after it.
    work=$(ninja -C "$atree" -n assets | grep '^\[' | grep -vc 'globbed directories\|Re-running CMake' || true)
    printf 'assets: clean build %.1f s on 2 cores; no-op rebuild %.2f s with %s steps left to run (ratio %.4f)\n' \
      "$clean" "$noop" "$work" "$(echo "$noop / $clean" | bc -l)"
    printf '{"cleanSeconds": %.2f, "noopSeconds": %.3f, "noopSteps": %s}\n' "$clean" "$noop" "$work" >"$results/assets.json"
    ;;
  *) echo "perf: unknown measurement $item"; exit 2 ;;
  esac
done
