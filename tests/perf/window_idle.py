#!/usr/bin/env python3
"""What the windowed game costs while nothing happens, two builds side by side, interleaved.

Each session starts the game in a window of 1366x768 on an X server of its own (Xvfb), without
a network (a network namespace of its own), and from 5 s after spawn measures:
  10 s on the idle play screen (dot 1 pulsing, a pause between its pulses)
  6 s minimised (the window unmapped as a window manager does, 1 s after the unmap)
each as on-CPU time of all threads (the scheduler's own account, in ns), the frames run (the
game's DOTGAME_FRAME_LOG) and the main thread's wake-ups (its voluntary context switches: every
return from a wait between frames is one, every timed look for work too).
WINDOW_BIG_DISPLAY=:N (an X server of 2560x1440) adds, each round, the same session at each size
in WINDOW_SIZES (default "2560x1440") there, its figures named name@size.
usage: window_idle.py XPROBE ASSETS ROUNDS NAME=DOTGAME... (run by window_idle.sh)
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from gameproc import NO_NETWORK, run_seconds, wakeups

xprobe, assets, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
subjects = [arg.split("=", 1) for arg in sys.argv[4:]]
EPOCH = 1767225600


def frames_between(log, start_ns, end_ns):
    count = 0
    with open(log) as f:
        for line in f:
            at = int(line.split()[0])
            count += start_ns <= at < end_ns
    return count


def measure(pid, log, seconds):
    c0, w0, t0 = run_seconds(pid), wakeups(pid), time.monotonic_ns()
    time.sleep(seconds)
    c1, w1, t1 = run_seconds(pid), wakeups(pid), time.monotonic_ns()
    span = (t1 - t0) / 1e9
    return {"cpuPercent": (c1 - c0) / span * 100, "framesPerSecond": frames_between(log, t0, t1) / span,
            "wakeupsPerSecond": (w1 - w0) / span}


def session(path, size="1366x768", display=None):
    home = tempfile.mkdtemp(prefix="window-idle-")
    log = os.path.join(home, "frames.log")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, DOTGAME_FRAME_LOG=log, SDL_AUDIODRIVER="dummy")
    if display:
        env["DISPLAY"] = display
    game = subprocess.Popen(NO_NETWORK + [path, "--assets", assets, "--data-dir", home + "/data", "--epoch",
                                          str(EPOCH), "--locale", "en_US.UTF-8", "--size", size,
                                          "--frames", "1000000000"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(5)
    figures = {"idle " + k: v for k, v in measure(game.pid, log, 10).items()}
    hidden = subprocess.run([xprobe, "hide"], check=True, stdout=subprocess.PIPE, text=True, env=env).stdout.split()
    time.sleep(1)
    figures.update({"minimised " + k: v for k, v in measure(game.pid, log, 6).items()})
    subprocess.run([xprobe, "show", *hidden], check=True, env=env)
    game.send_signal(signal.SIGTERM)
    game.wait(timeout=10)
    return figures


big_display = os.environ.get("WINDOW_BIG_DISPLAY")
sizes = os.environ.get("WINDOW_SIZES", "2560x1440").split() if big_display else []
results = {name: [] for name, _ in subjects}
for round_ in range(rounds):
    order = subjects[round_ % len(subjects):] + subjects[:round_ % len(subjects)]
    for name, path in order:
        figures = session(path)
        for size in sizes:
            figures.update({"%s@%s" % (k, size): v for k, v in session(path, size, big_display).items()})
        results[name].append(figures)
        print("round %d %-8s %s" % (round_ + 1, name, " ".join("%s=%.3g" % (k.replace(" ", ":"), v)
                                                                for k, v in figures.items())), flush=True)
print("\nmedians of %d rounds" % rounds)
keys = list(next(iter(results.values()))[0].keys())
print("%-38s" % "figure" + "".join("%12s" % name for name, _ in subjects))
for key in keys:
    print("%-38s" % key + "".join("%12.3g" % statistics.median(r[key] for r in results[name]) for name, _ in subjects))
