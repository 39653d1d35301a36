#!/usr/bin/env python3
"""The windowed game as a child meets it, beside the peer, in one interleaved series.

Each run is one 50 s session in an X server of its own size (started by window.sh), with no
network (a network namespace of its own):
  spawn -> first painted pixel (xprobe paint, sampling the screen)
  then the play screen is waited for (5 s after spawn for the game, 8 s after its first paint
  for the slower peer), and from there:
  0 s   -> 6 s idle on the play screen: CPU from /proc (covers two of the first dot's pulses),
           and, for the game, the CPU of the tenths of a second no frame touched (between pulses)
  7 s   -> 10 deals 2.5 s apart (the arrow), frame times from DOTGAME_FRAME_LOG
  33 s  -> a finger traced 5 s at 60 Hz over the dots of the picture on screen (the game
           writes where they lie with its script's state line): CPU
  39 s  -> the window unmapped as a window manager minimises it: CPU over 4 s (the scheduler's
           account, finer than /proc's ticks), then mapped again
  45 s  -> peak resident memory (VmHWM), then the back key ends the game
The peer gets the same session without the deals (it has no arrow), its finger on its own dots.
Every run of the game starts with the same stored deck (the one a headless run of the first
build shuffles at the epoch), so that every build deals the same pictures: a fresh deck is
shuffled from the clock, and builds may differ in when they shuffle it.
WINDOW_BIG_DISPLAY=:N (an X server of 2560x1440) adds, each round, a short run of the game per
size in WINDOW_SIZES (default "1024x768 2560x1440") that measures only the idle play screen.
usage: window.py XPROBE ASSETS ROUNDS OUT.json SUBJECT...   SUBJECT = name=dotgame:PATH | name=peer:ARGS
WINDOW_SHOTS=DIR keeps a screenshot of each run right after the drag.
"""
import json
import os
import shutil
import sqlite3
import signal
import statistics
import subprocess
import sys
import tempfile
import time

xprobe, assets, rounds, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
subjects = []
for subject in sys.argv[5:]:
    name, rest = subject.split("=", 1)
    kind, arg = rest.split(":", 1)
    subjects.append((name, kind, arg))

WIDTH, HEIGHT = 1366, 768


def end(game):
    """Waits for a process asked to stop; one that has not gone within 5 s is killed."""
    try:
        game.wait(5)
    except subprocess.TimeoutExpired:
        game.kill()
    game.wait()


EPOCH = 1700000000  # the calendar the game sees starts here in every run
DEALS, DEAL_GAP = 10, 2.5
ARROW = (1284, 691)  # the arrow button, window pixels
# The peer's first level (number_sequence at 1366x768): dots 1..4 and back, never the last.
PEER_PATH = [(690, 138), (784, 422), (544, 247), (839, 245), (544, 247), (784, 422)]
TICK = os.sysconf("SC_CLK_TCK")
NO_NETWORK = ["unshare", "-rn"]


def run_seconds(pid):
    """On-CPU time of the live threads in ns resolution (the scheduler's own account)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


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


def probe(*args):
    subprocess.run([xprobe, *map(str, args)], check=True)


def dots_on_screen(state_path):
    """Dot 1.. of the picture on the active page, in window pixels, just inside each dot's reach."""
    state = json.load(open(state_path))
    dots = []

    def walk(node):
        if node["class"] == "GameScreen" and node.get("active"):
            for child in node["children"]:
                if child["class"] == "TrazelPoint":
                    x, y = child["worldPosition"]
                    dots.append((child["number"], x + 4, HEIGHT - y - 4))
        for child in node["children"]:
            walk(child)

    walk(state["scene"])
    return [(x, y) for _, x, y in sorted(dots)]


def shuffled_deck(path):
    """The deck the game stores on its first deal, from a short headless run."""
    home = tempfile.mkdtemp(prefix="window-deck-")
    subprocess.run(NO_NETWORK + [path, "--headless", "--assets", assets, "--data-dir", home, "--epoch", str(EPOCH),
                                 "--locale", "en_US.UTF-8", "--frames", "400"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with sqlite3.connect(os.path.join(home, "store.sqlite3")) as store:
        (deck,), = store.execute("SELECT value FROM entries WHERE key = 'key_shuffle_array'").fetchall()
    shutil.rmtree(home, ignore_errors=True)
    return deck


def seed_store(data_dir, deck):
    os.makedirs(data_dir)
    store = sqlite3.connect(os.path.join(data_dir, "store.sqlite3"))
    store.execute("CREATE TABLE entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
    store.execute("INSERT INTO entries VALUES('key_shuffle_array', ?)", (deck,))
    store.commit()
    store.close()


def session(name, kind, arg):
    home = tempfile.mkdtemp(prefix="window-")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache")
    frame_log = os.path.join(home, "frames.log")
    state_path = os.path.join(home, "before-drag.json")
    if kind == "dotgame":
        env["DOTGAME_FRAME_LOG"] = frame_log
        # The game says where the dots of the picture on screen lie once the deals are done
        # (frame time runs about with the clock from spawn). A frame count keeps the run going
        # after that line, with nothing more to wait for, as for a child (a later script line
        # would wake a minimised game to let its frame time reach the line).
        script = os.path.join(home, "script.txt")
        with open(script, "w") as f:
            f.write("%.1f state %s\n" % (5 + 31, state_path))
        seed_store(home + "/data", DECK)
        cmd = [arg, "--assets", assets, "--data-dir", home + "/data", "--epoch", str(EPOCH),
               "--locale", "en_US.UTF-8", "--size", "%dx%d" % (WIDTH, HEIGHT), "--script", script,
               "--frames", "1000000000"]
    else:
        # The peer's first-run greeting is skipped as by a second start; its sounds are off.
        os.makedirs(home + "/.config/gcompris")
        with open(home + "/.config/gcompris/gcompris-qt.conf", "w") as f:
            f.write("[General]\nenableAudioEffects=false\nenableAudioVoices=false\n\n"
                    "[Internal]\nexeCount=1\nlastGCVersionRan=30100\n")
        cmd = ["/usr/games/gcompris-qt", "--launch", "number_sequence", "-m", "-w"] + arg.split()
    watcher = subprocess.Popen([xprobe, "paint", "20"], stdout=subprocess.PIPE, text=True)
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

    deal_times = []
    if kind == "dotgame":
        for i in range(DEALS):
            sleep_until(ready + 7 + i * DEAL_GAP)
            deal_times.append(time.monotonic_ns())
            probe("click", *ARROW)
    sleep_until(ready + 33)
    if kind == "dotgame":
        while not os.path.exists(state_path) and time.monotonic() < ready + 60:
            time.sleep(0.05)  # a build whose frame time lags the clock says it later
        time.sleep(0.2)
        dots = dots_on_screen(state_path)[:-1]  # all but the last, out and back: never completed
        path = dots + dots[-2:0:-1]
    else:
        path = PEER_PATH
    c0 = cpu_seconds(game.pid)
    probe("drag", 60, 5, *("%d,%d" % p for p in path))
    figures["dragCpuSeconds"] = cpu_seconds(game.pid) - c0
    if os.environ.get("WINDOW_SHOTS"):  # to look at: the traced lines should be on screen
        probe("shot", os.path.join(os.environ["WINDOW_SHOTS"], "%s-after-drag.png" % name))

    sleep_until(ready + 39)
    hidden = subprocess.run([xprobe, "hide"], check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    sleep_until(ready + 40)
    c0, t0 = run_seconds(game.pid), time.monotonic()
    sleep_until(ready + 44)
    figures["minimisedCpuPercent"] = (run_seconds(game.pid) - c0) / (time.monotonic() - t0) * 100
    probe("show", *hidden)

    sleep_until(ready + 45)
    figures["peakRssMiB"] = status_kib(game.pid, "VmHWM") / 1024
    if kind == "dotgame":
        probe("key", "Escape")
        end(game)
    else:
        game.send_signal(signal.SIGTERM)
        end(game)
    figures.update(between_flashes(idle_samples, frame_log))
    if deal_times and os.path.exists(frame_log):
        frames = [tuple(map(int, l.split())) for l in open(frame_log) if l.strip()]
        worst = []
        for t in deal_times:  # the frames of the second after each press
            worst.append(max((d for s, d in frames if t <= s < t + 1_000_000_000), default=0) / 1e6)
        figures["worstDealFrameMs"] = max(worst)
        figures["slowDealFrames"] = sum(1 for s, d in frames if d > 16_666_667 and
                                        any(t <= s < t + 1_000_000_000 for t in deal_times))
        figures["medianDealWorstMs"] = statistics.median(worst)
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
    if not os.path.exists(frame_log):
        return {}
    frames = [tuple(map(int, l.split())) for l in open(frame_log) if l.strip()]
    cpu = span = 0
    for (a, ca), (b, cb) in zip(samples, samples[1:]):
        # A thread that ended in between takes its time out of the sum: such a tenth is left out.
        if cb >= ca and not any(s < b and s + d > a - 5_000_000 for s, d in frames):
            cpu += cb - ca
            span += (b - a) / 1e9
    return {"idleBetweenFlashesCpuPercent": cpu / span * 100} if span >= 0.3 else {}


def sized_idle(path, size, display):
    """Only the idle play screen, in a window of `size` on the big X server."""
    home = tempfile.mkdtemp(prefix="window-size-")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, DISPLAY=display,
               DOTGAME_FRAME_LOG=os.path.join(home, "frames.log"))
    seed_store(home + "/data", DECK)
    game = subprocess.Popen(NO_NETWORK + [path, "--assets", assets, "--data-dir", home + "/data", "--epoch",
                                          str(EPOCH), "--locale", "en_US.UTF-8", "--size", size],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ready = time.monotonic() + 5
    sleep_until(ready)
    figures, samples = idle(game.pid, ready)
    game.send_signal(signal.SIGTERM)
    end(game)
    figures.update(between_flashes(samples, env["DOTGAME_FRAME_LOG"]))
    shutil.rmtree(home, ignore_errors=True)
    return {"%s@%s" % (k, size): v for k, v in figures.items()}


DECK = shuffled_deck(next(arg for _, kind, arg in subjects if kind == "dotgame"))
big_display = os.environ.get("WINDOW_BIG_DISPLAY")
sizes = os.environ.get("WINDOW_SIZES", "1024x768 2560x1440").split()
results = {name: [] for name, _, _ in subjects}
for r in range(rounds):
    order = subjects[r % len(subjects):] + subjects[:r % len(subjects)]  # who goes first rotates
    for name, kind, arg in order:
        figures = session(name, kind, arg)
        if kind == "dotgame" and big_display:
            for size in sizes:
                figures.update(sized_idle(arg, size, big_display))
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
json.dump({"rounds": results, "medians": summary}, open(out, "w"), indent=1)
