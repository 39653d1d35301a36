#!/usr/bin/env python3
"""The windowed game as a child meets it, beside the peer, in one interleaved series.

Each run is one session of about a minute in an X server of its own size (started by
window.sh), with no network (a network namespace of its own):
  spawn -> first painted pixel (xprobe paint, looking at the screen every 4 ms)
  then the play screen is waited for (5 s after spawn for the game, 8 s after its first paint
  for the slower peer), and from there:
  0 s   -> 6 s idle on the play screen: CPU from /proc (covers two of the first dot's pulses),
           and, for the game, the CPU of the tenths of a second no frame touched (between pulses)
  7 s   -> 10 deals 2.5 s apart (the arrow), frame times from DOTGAME_FRAME_LOG
  31 s  -> 6 quick deals 1 s apart, as a child taps the arrow: their frame times apart
  40 s  -> a finger traced 5 s at 60 Hz, out and back, over the first dots of the picture on
           screen, stopping short of any dot its path would reach before its turn (the game
           writes where they lie with its script's state line): CPU
  45.5 s-> a tap on each dot left, then one more tap: the picture is complete and fades in over
           1 s; CPU over that second and the frame times of its frames
  49 s  -> the window unmapped as a window manager minimises it: CPU over 4 s (the scheduler's
           account, finer than /proc's ticks), then mapped again
  55 s  -> peak resident memory (VmHWM), then the back key ends the game
The peer gets the same session without the deals (it has no arrow) and without the last dot, its
finger on its own dots. Every run of the game starts with the same stored deck (the one a
headless run of the first build shuffles at the epoch), so that every build deals the same
pictures: a fresh deck is shuffled from the clock, and builds may differ in when they shuffle it.
WINDOW_BIG_DISPLAY=:N (an X server of 2560x1440) adds, each round, the game's whole session at
each size in WINDOW_SIZES (default "1024x768 2560x1440"), its figures named name@size.
usage: window.py XPROBE ASSETS ROUNDS OUT.json SUBJECT...   SUBJECT = name=dotgame:PATH | name=peer:ARGS
WINDOW_SHOTS=DIR keeps screenshots of each run: after the drag, halfway through the fade and
just after a quick deal (each shot holds the X server for a moment: not for figures).
"""
import json
import math
import os
import shutil
import sqlite3
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from gameproc import NO_NETWORK, run_seconds, shuffled_deck

xprobe, assets, rounds, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
subjects = []
for subject in sys.argv[5:]:
    name, rest = subject.split("=", 1)
    kind, arg = rest.split(":", 1)
    subjects.append((name, kind, arg))

WIDTH, HEIGHT = 1366, 768  # the main runs' window; the game lays itself out 768 points high


def end(game):
    """Waits for a process asked to stop; one that has not gone within 5 s is killed."""
    try:
        game.wait(5)
    except subprocess.TimeoutExpired:
        game.kill()
    game.wait()


EPOCH = 1700000000  # the calendar the game sees starts here in every run
DEALS, DEAL_GAP = 10, 2.5
QUICK_DEALS, QUICK_GAP = 6, 1.0
# The peer's first level (number_sequence at 1366x768): dots 1..4 and back, never the last.
PEER_PATH = [(690, 138), (784, 422), (544, 247), (839, 245), (544, 247), (784, 422)]
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def sleep_until(t):
    delay = t - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def probe_on(env, *args):
    subprocess.run([xprobe, *map(str, args)], check=True, env=env)


ORIGIN = (0, 0)  # where the window lies on the screen: set per session


def to_window(point, height):
    """A point of the scene (y up, 768 points high) on the screen, in pixels: the probe's
    pointer moves in the screen's coordinates, and a window smaller than the screen is centred."""
    f = height / 768
    return (ORIGIN[0] + round(point[0] * f), ORIGIN[1] + round(height - point[1] * f))


def dots_on_screen(state_path, height):
    """Dot 1.. of the picture on the active page, in window pixels, just inside each dot's reach,
    and each dot's reach (left, top, right, bottom in window pixels)."""
    state = json.load(open(state_path))
    dots = []

    def walk(node):
        if node["class"] == "GameScreen" and node.get("active"):
            for child in node["children"]:
                if child["class"] == "TrazelPoint":
                    x, y = child["worldPosition"]
                    w, h = child["contentSize"]
                    left, top = to_window((x - 40, y + h), height)
                    right, bottom = to_window((x + w, y - 40), height)
                    dots.append((child["number"], to_window((x + 4, y + 4), height), (left, top, right, bottom)))
        for child in node["children"]:
            walk(child)

    walk(state["scene"])
    return [(p, reach) for _, p, reach in sorted(dots)]


def crosses(a, b, reach, margin):
    """Whether the finger going from a to b passes within `margin` pixels of a dot's reach."""
    left, top, right, bottom = reach
    steps = max(1, int(math.hypot(b[0] - a[0], b[1] - a[1]) / 2))
    for k in range(steps + 1):
        x, y = a[0] + (b[0] - a[0]) * k / steps, a[1] + (b[1] - a[1]) * k / steps
        if left - margin <= x <= right + margin and top - margin <= y <= bottom + margin:
            return True
    return False


def traced_and_rest(dots, height):
    """The dots the 5 s drag goes out and back over, and the ones left to finish the picture with:
    the drag stops short of every dot whose reach its path would cross before its turn, the last
    one above all, so that the picture is complete only when the finishing touches say so."""
    points = [p for p, _ in dots]
    margin = 8 * height / 768
    m = 2
    while m < len(points) - 1 and not any(crosses(points[i], points[i + 1], reach, margin)
                                          for i in range(m) for _, reach in dots[m + 1:]):
        m += 1
    return points[:m], points[m:]


def arrow_on_screen(state_path, height):
    """The middle of the arrow button (the menu tagged 1001), in window pixels."""
    def walk(node):
        if node.get("tag") == 1001 and node["children"]:
            return node["children"][0]["worldPosition"]
        for child in node["children"]:
            found = walk(child)
            if found:
                return found
        return None

    return to_window(walk(json.load(open(state_path))["scene"]), height)


def wait_for(path, deadline):
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)  # a build whose frame time lags the clock says it later
    time.sleep(0.2)


def read_frames(frame_log):
    if not os.path.exists(frame_log):
        return []
    return [tuple(map(int, l.split())) for l in open(frame_log) if len(l.split()) == 2]


def worst_frames(frames, starts, key):
    """The worst frame in the second after each of `starts` (ns), and how many went over 16.7 ms."""
    worst = [max((d for s, d in frames if t <= s < t + 1_000_000_000), default=0) / 1e6 for t in starts]
    return {"worst%sFrameMs" % key: max(worst), "median%sWorstMs" % key: statistics.median(worst),
            "slow%sFrames" % key: sum(1 for s, d in frames if d > 16_666_667 and
                                      any(t <= s < t + 1_000_000_000 for t in starts))}


def seed_store(data_dir, deck):
    os.makedirs(data_dir)
    store = sqlite3.connect(os.path.join(data_dir, "store.sqlite3"))
    store.execute("CREATE TABLE entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
    store.execute("INSERT INTO entries VALUES('key_shuffle_array', ?)", (deck,))
    store.commit()
    store.close()


def session(name, kind, arg, size=(WIDTH, HEIGHT), display=None, screen=(WIDTH, HEIGHT)):
    global ORIGIN
    width, height = size
    ORIGIN = ((screen[0] - width) // 2, (screen[1] - height) // 2)  # as the game centres its window
    home = tempfile.mkdtemp(prefix="window-")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache")
    if display:
        env["DISPLAY"] = display
    shots = os.environ.get("WINDOW_SHOTS")
    label = name if size == (WIDTH, HEIGHT) else "%s@%dx%d" % (name, width, height)
    frame_log = os.path.join(home, "frames.log")
    start_state = os.path.join(home, "start.json")
    state_path = os.path.join(home, "before-drag.json")
    if kind == "dotgame":
        env["DOTGAME_FRAME_LOG"] = frame_log
        # The game says where the arrow lies before the idle second, and where the dots of the
        # picture on screen lie once the deals are done (frame time runs about with the clock
        # from spawn). A frame count keeps the run going after that line, with nothing more to
        # wait for, as for a child (a later script line would wake a minimised game to let its
        # frame time reach the line).
        script = os.path.join(home, "script.txt")
        with open(script, "w") as f:
            f.write("%.1f state %s\n" % (4.5, start_state))
            f.write("%.1f state %s\n" % (5 + 38, state_path))
        seed_store(home + "/data", DECK)
        cmd = [arg, "--assets", assets, "--data-dir", home + "/data", "--epoch", str(EPOCH),
               "--locale", "en_US.UTF-8", "--size", "%dx%d" % (width, height), "--script", script,
               "--frames", "1000000000"]
    else:
        # The peer's first-run greeting is skipped as by a second start; its sounds are off.
        os.makedirs(home + "/.config/gcompris")
        with open(home + "/.config/gcompris/gcompris-qt.conf", "w") as f:
            f.write("[General]\nenableAudioEffects=false\nenableAudioVoices=false\n\n"
                    "[Internal]\nexeCount=1\nlastGCVersionRan=30100\n")
        cmd = ["/usr/games/gcompris-qt", "--launch", "number_sequence", "-m", "-w"] + arg.split()
    watcher = subprocess.Popen([xprobe, "paint", "20", "4"], stdout=subprocess.PIPE, text=True, env=env)
    assert watcher.stdout.readline().startswith("ready")
    spawn_ns = time.monotonic_ns()
    spawn = time.monotonic()
    game = subprocess.Popen(NO_NETWORK + cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    line = watcher.stdout.readline()
    watcher.wait()
    figures = {"firstPaintMs": (int(line.split()[1]) - spawn_ns) / 1e6 if line.startswith("painted") else None}

    ready = spawn + 5
    if kind != "dotgame" and figures["firstPaintMs"] is not None:
        ready = max(ready, spawn + figures["firstPaintMs"] / 1000 + 8)
    sleep_until(ready)
    idle_figures, idle_samples = idle(game.pid, ready)
    figures.update(idle_figures)

    deal_times, quick_times = [], []
    if kind == "dotgame":
        wait_for(start_state, ready + 7)
        arrow = arrow_on_screen(start_state, height)
        for i in range(DEALS):
            sleep_until(ready + 7 + i * DEAL_GAP)
            deal_times.append(time.monotonic_ns())
            probe_on(env, "click", *arrow)
        for i in range(QUICK_DEALS):
            sleep_until(ready + 31 + i * QUICK_GAP)
            quick_times.append(time.monotonic_ns())
            probe_on(env, "click", *arrow)
            if shots and i == QUICK_DEALS // 2:
                time.sleep(0.1)
                probe_on(env, "shot", os.path.join(shots, "%s-quick-deal.png" % label))
    sleep_until(ready + 40)
    if kind == "dotgame":
        wait_for(state_path, ready + 70)
        dots, rest = traced_and_rest(dots_on_screen(state_path, height), height)
        path = dots + dots[-2:0:-1]  # out and back
    else:
        path = PEER_PATH
    c0 = cpu_seconds(game.pid)
    r0 = run_seconds(game.pid)
    probe_on(env, "drag", 60, 5, *("%d,%d" % p for p in path))
    figures["dragCpuSeconds"] = cpu_seconds(game.pid) - c0
    # The same in the scheduler's account (ns), where ticks of 10 ms are too coarse to compare sizes.
    figures["dragRunSeconds"] = run_seconds(game.pid) - r0
    if shots:  # to look at: the traced lines should be on screen
        probe_on(env, "shot", os.path.join(shots, "%s-after-drag.png" % label))

    if kind == "dotgame":
        # A tap on each dot left, then one more: that touch completes the picture, and its
        # fade-in starts.
        sleep_until(ready + 45.5)
        for dot in rest:
            probe_on(env, "click", *dot)
        time.sleep(0.1)
        c0, fade_start = run_seconds(game.pid), time.monotonic_ns()
        probe_on(env, "click", *rest[-1])
        if shots:
            sleep_until(fade_start / 1e9 + 0.5)
            probe_on(env, "shot", os.path.join(shots, "%s-fade.png" % label))
        sleep_until(fade_start / 1e9 + 1.0)
        figures["fadeCpuSeconds"] = run_seconds(game.pid) - c0
        time.sleep(0.15)  # the last frames of the fade into the log
        fade_frames = [(s, d) for s, d in read_frames(frame_log) if fade_start <= s < fade_start + 1_100_000_000]
        figures["fadeWorstFrameMs"] = max((d for _, d in fade_frames), default=0) / 1e6
        figures["fadeSlowFrames"] = sum(1 for _, d in fade_frames if d > 16_666_667)
        figures["fadeFrames"] = len(fade_frames)

    sleep_until(ready + 49)
    hidden = subprocess.run([xprobe, "hide"], check=True, stdout=subprocess.PIPE, text=True, env=env).stdout.split()
    sleep_until(ready + 50)
    c0, t0 = run_seconds(game.pid), time.monotonic()
    sleep_until(ready + 54)
    figures["minimisedCpuPercent"] = (run_seconds(game.pid) - c0) / (time.monotonic() - t0) * 100
    probe_on(env, "show", *hidden)

    sleep_until(ready + 55)
    figures["peakRssMiB"] = status_kib(game.pid, "VmHWM") / 1024
    if kind == "dotgame":
        probe_on(env, "key", "Escape")
        end(game)
    else:
        game.send_signal(signal.SIGTERM)
        end(game)
    figures.update(between_flashes(idle_samples, frame_log))
    frames = read_frames(frame_log)
    if deal_times and frames:
        figures.update(worst_frames(frames, deal_times, "Deal"))
        figures.update(worst_frames(frames, quick_times, "QuickDeal"))
    shutil.rmtree(home, ignore_errors=True)
    return figures


def idle(pid, start):
    """CPU over 6 s of the idle play screen, and its on-CPU time sampled every 0.1 s."""
    c0, t0 = cpu_seconds(pid), time.monotonic()
    samples = [(time.monotonic_ns(), run_seconds(pid))]
    for k in range(1, 61):
        sleep_until(start + k * 0.1)
        samples.append((time.monotonic_ns(), run_seconds(pid)))
    return {"idleCpuPercent": (cpu_seconds(pid) - c0) / (time.monotonic() - t0) * 100}, samples


def between_flashes(samples, frame_log):
    """CPU over the sample intervals that no frame touched: the time between the dot's pulses."""
    frames = read_frames(frame_log)
    if not frames:
        return {}
    cpu = span = 0
    for (a, ca), (b, cb) in zip(samples, samples[1:]):
        # A thread that ended in between takes its time out of the sum: such a tenth is left out.
        if cb >= ca and not any(s < b and s + d > a - 5_000_000 for s, d in frames):
            cpu += cb - ca
            span += (b - a) / 1e9
    return {"idleBetweenFlashesCpuPercent": cpu / span * 100} if span >= 0.3 else {}


def build_type(path):
    """The build a binary is from, as its tree's CMake cache says (the figures users get come
    from a Release build)."""
    try:
        with open(os.path.join(os.path.dirname(path), "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "none"
    except OSError:
        pass
    return "unknown"


for name, kind, arg in subjects:
    if kind == "dotgame":
        print("%s: %s (%s build)" % (name, arg, build_type(arg)), flush=True)
DECK = shuffled_deck(next(arg for _, kind, arg in subjects if kind == "dotgame"), assets, EPOCH)
big_display = os.environ.get("WINDOW_BIG_DISPLAY")
sizes = os.environ.get("WINDOW_SIZES", "1024x768 2560x1440").split()
results = {name: [] for name, _, _ in subjects}
for r in range(rounds):
    order = subjects[r % len(subjects):] + subjects[:r % len(subjects)]  # who goes first rotates
    for name, kind, arg in order:
        figures = session(name, kind, arg)
        if kind == "dotgame" and big_display:
            for size in sizes:
                w, h = map(int, size.split("x"))
                sized = session(name, kind, arg, (w, h), big_display, (2560, 1440))
                figures.update({"%s@%s" % (k, size): v for k, v in sized.items()})
        results[name].append(figures)
        print("round %d %-16s %s" % (r + 1, name, " ".join(
            "%s=%.3g" % (k, v) for k, v in figures.items() if v is not None)), flush=True)

summary = {}
for name in results:
    keys = sorted({k for f in results[name] for k in f})
    summary[name] = {k: statistics.median([f[k] for f in results[name] if f.get(k) is not None])
                     for k in keys if any(f.get(k) is not None for f in results[name])}
print("\nmedians of %d rounds" % rounds)
keys = sorted({k for s in summary.values() for k in s})
print("%-32s" % "figure" + "".join("%18s" % n for n in summary))
for k in keys:
    print("%-32s" % k + "".join("%18s" % ("%.3g" % summary[n][k] if k in summary[n] else "-") for n in summary))
builds = {name: build_type(arg) for name, kind, arg in subjects if kind == "dotgame"}
json.dump({"builds": builds, "rounds": results, "medians": summary}, open(out, "w"), indent=1)
