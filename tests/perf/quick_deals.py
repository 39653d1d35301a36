#!/usr/bin/env python3
"""Quick deals in the windowed game: the worst frame after each press of the arrow, with the
presses GAP seconds apart, for one or more builds interleaved in one series.

Each run: an X server of 1366x768 already running at $DISPLAY (see quick_deals.sh), the game
started with a fixed stored deck and calendar (so every build deals the same pictures), 5 s for
the play screen, then DEALS presses GAP s apart, frame times from DOTGAME_FRAME_LOG. A deal
counts every frame that starts within 1 s of its press (or up to the next press). No network.
Also the peak resident memory of each run. A run whose presses did not each deal one picture
says so. QUICK_SHOTS=DIR keeps a screenshot
of the screen 1.5 s after the last press of each run.
usage: quick_deals.py XPROBE ASSETS ROUNDS GAP[,GAP...] name=PATH...
"""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

from gameproc import NO_NETWORK, shuffled_deck

xprobe, assets, rounds, gaps = sys.argv[1], sys.argv[2], int(sys.argv[3]), [float(g) for g in sys.argv[4].split(",")]
builds = [arg.split("=", 1) for arg in sys.argv[5:]]

EPOCH = 1700000000
DEALS = 10
ARROW = (1284, 691)


def run(name, path, gap, deck):
    home = tempfile.mkdtemp(prefix="quick-")
    os.makedirs(home + "/data")
    store = sqlite3.connect(os.path.join(home, "data", "store.sqlite3"))
    store.execute("CREATE TABLE entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
    store.execute("INSERT INTO entries VALUES('key_shuffle_array', ?)", (deck,))
    store.commit()
    store.close()
    frame_log = os.path.join(home, "frames.log")
    env = dict(os.environ, HOME=home, DOTGAME_FRAME_LOG=frame_log)
    game = subprocess.Popen(NO_NETWORK + [path, "--assets", assets, "--data-dir", home + "/data", "--epoch",
                                          str(EPOCH), "--locale", "en_US.UTF-8", "--size", "1366x768"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(5)
    presses = []
    start = time.monotonic()
    for i in range(DEALS):
        delay = start + i * gap - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        presses.append(time.monotonic_ns())
        subprocess.run([xprobe, "click", *map(str, ARROW)], check=True)
    time.sleep(1.5)
    if os.environ.get("QUICK_SHOTS"):  # to look at: a whole page, no part of the one before
        subprocess.run([xprobe, "shot", os.path.join(os.environ["QUICK_SHOTS"], "%s-gap%.2f.png" % (name, gap))], check=True)
    with open("/proc/%d/status" % game.pid) as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) / 1024
    subprocess.run([xprobe, "key", "Escape"], check=True)
    try:
        game.wait(5)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()
    frames = [tuple(map(int, line.split())) for line in open(frame_log) if line.strip()]
    with sqlite3.connect(os.path.join(home, "data", "store.sqlite3")) as store:
        (left,), = store.execute("SELECT value FROM entries WHERE key = 'key_shuffle_array'").fetchall()
    shutil.rmtree(home, ignore_errors=True)
    # The first page deals one on its own; the rest were dealt by the presses.
    dealt = len(deck.split(",")) - 1 - len(left.split(","))
    if dealt != DEALS:
        print("%s: %d presses dealt %d pictures" % (name, DEALS, dealt), file=sys.stderr)
    worst = []
    for i, t in enumerate(presses):
        end = min(t + 1_000_000_000, presses[i + 1] if i + 1 < len(presses) else t + 1_000_000_000)
        worst.append(max((d for s, d in frames if t <= s < end), default=0) / 1e6)
    return worst, peak


deck = shuffled_deck(builds[0][1], assets, EPOCH)
results = {(name, gap): [] for name, _ in builds for gap in gaps}
peaks = {(name, gap): [] for name, _ in builds for gap in gaps}
for r in range(rounds):
    for gap in gaps:
        for name, path in builds:
            worst, peak = run(name, path, gap, deck)
            results[(name, gap)] += worst
            peaks[(name, gap)].append(peak)
for gap in gaps:
    for name, _ in builds:
        w = results[(name, gap)]
        print("gap %.2f s  %-8s worst %.1f ms  median of deals %.1f ms  deals over 16.7 ms: %d of %d  peak %.1f-%.1f MiB"
              % (gap, name, max(w), statistics.median(w), sum(1 for x in w if x > 16.667), len(w),
                 min(peaks[(name, gap)]), max(peaks[(name, gap)])))
