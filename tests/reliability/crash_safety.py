#!/usr/bin/env python3
"""Kills the real game with SIGKILL at random moments while it deals pictures, flips the sound
and music switches and changes the language, then starts it again on the same data directory.

After every kill: the store passes SQLite's integrity check and was never moved aside as
damaged; the next start succeeds; every setting the game acknowledged (a state dump written
after the change showed it) is still what the next start reads, unless the script changed it
again after that dump; and no picture is dealt twice within one deck.

usage: crash_safety.py HOST ASSETS [--runs N] [--jobs N] [--seed S]
DOTGAME_LONG=1 makes it 2000 runs. A failure prints the seed, the lineage and the run, and
keeps the lineage's directory (scripts, dumps, standard error) for a look.
"""
import argparse
import os
import shutil
import sqlite3
import sys
import tempfile
import threading
import time

import gamehost as gh

SETTINGS = ("key_sound_is_enabled", "key_music_is_enabled", "key_setting_language")
DECK = "key_shuffle_array"
GAME_READY = 3.3  # frame time by which the splash has handed over to the play scene
SIZE = (683, 384)  # the game's aspect at a quarter of the pixels: the software frame is cheaper


class Failure(Exception):
    pass


def integrity(db_path):
    if not os.path.exists(db_path):
        return "ok"
    connection = sqlite3.connect(db_path, timeout=5)
    try:
        return connection.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        connection.close()


class Lineage:
    """One data directory, started and killed again and again."""

    def __init__(self, index, args, places, work):
        self.index = index
        self.rng = gh.seeded("%d/%d" % (args.seed, index))
        self.places = places
        self.work = work
        self.host = gh.Host(args.host, args.assets, os.path.join(work, "data"), size=SIZE)
        self.deck_dealt = set()     # pictures seen dealt since the stored deck was last refilled
        self.last_deck_size = None
        self.acknowledged = {}      # setting -> value in the last dump before a kill
        self.changed_after_ack = set()
        self.durations = []

    def script(self, run):
        """A random session; returns (lines, actions) where actions[i] is the setting an action
        changes (None for a deal) and each action is followed by dump number i."""
        lines, actions = [], []
        t = GAME_READY
        menu_open = False
        for i in range(self.rng.randint(3, 9)):
            kind = self.rng.choice(["deal", "deal", "setting"])
            if kind == "setting" and self.places["handle_open"] and self.places["buttons"]:
                if not menu_open:
                    t = gh.tap(lines, t, self.places["handle"]) + 0.5
                    menu_open = True
                which = self.rng.randrange(len(self.places["buttons"]))
                t = gh.tap(lines, t, self.places["buttons"][which]) + 0.1
                actions.append(SETTINGS[which])
            else:
                if menu_open:
                    t = gh.tap(lines, t, self.places["handle_open"]) + 0.5
                    menu_open = False
                t = gh.tap(lines, t, self.places["arrow"]) + 0.1
                actions.append(None)
            lines.append("%.3f state %s" % (t, self.dump(run, i)))
            t += 0.05
        lines.append("%.3f quit" % t)
        return lines, actions

    def dump(self, run, i):
        return os.path.join(self.work, "r%03d-%02d.json" % (run, i))

    def check_state(self, state, where):
        stored = gh.store(state)
        deck_text = stored.get(DECK)
        screen = gh.active_screen(state)
        if deck_text is not None:
            deck = [int(v) for v in str(deck_text).split(",") if v.strip()]
            if len(set(deck)) != len(deck):
                raise Failure("%s: the stored deck holds a picture twice: %s" % (where, deck_text))
            if self.last_deck_size is not None and len(deck) > self.last_deck_size:
                self.deck_dealt = set()  # refilled: a new deck begins
            self.last_deck_size = len(deck)
            if screen is not None and screen.get("picture", -1) >= 0:
                self.deck_dealt.add(screen["picture"])
            again = self.deck_dealt & set(deck)
            if again:
                raise Failure("%s: pictures %s were dealt and are still in the deck" % (where, sorted(again)))

    def run_once(self, run, kill):
        lines, actions = self.script(run)
        started = time.monotonic()
        process = self.host.start(lines, self.work, "r%03d" % run)
        killed = False
        if kill and self.durations:
            killed = gh.kill_at(process, self.rng.uniform(0.05, min(self.durations)))
        if not killed:
            rc = process.wait(timeout=300)
            self.durations.append(time.monotonic() - started)
            if rc != 0:
                raise Failure("run %d ended with status %s" % (run, rc))

        where = "run %d" % run
        dumps = [gh.load_state(self.dump(run, i)) for i in range(len(actions))]
        written = 0
        while written < len(dumps) and dumps[written] is not None:
            written += 1
        if not killed and written != len(dumps):
            raise Failure("%s: a run that was not killed wrote %d of %d dumps" % (where, written, len(dumps)))
        if written > 0:
            first = dumps[0]
            # What this start read must be what the last run acknowledged.
            for key, value in self.acknowledged.items():
                if key in self.changed_after_ack or actions[0] == key:
                    continue
                if gh.store(first).get(key) != value:
                    raise Failure("%s: %s is %r after the kill, acknowledged %r" %
                                  (where, key, gh.store(first).get(key), value))
        for i in range(written):
            self.check_state(dumps[i], "%s, dump %d" % (where, i))
        if written > 0:
            last = gh.store(dumps[written - 1])
            self.acknowledged = {k: last[k] for k in SETTINGS if k in last}
            self.changed_after_ack = set()
        # A change after the last dump may or may not have reached the store before the kill.
        self.changed_after_ack |= {a for a in actions[written:] if a is not None}

        db = os.path.join(self.host.data_dir, "store.sqlite3")
        verdict = integrity(db)
        if verdict != "ok":
            raise Failure("%s: integrity check says %s" % (where, verdict))
        aside = [n for n in os.listdir(self.host.data_dir) if ".damaged-" in n]
        if aside:
            raise Failure("%s: the store was moved aside as damaged: %s" % (where, aside))
        return killed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("assets")
    long_mode = os.environ.get("DOTGAME_LONG") == "1"
    parser.add_argument("--runs", type=int, default=2000 if long_mode else 200)
    parser.add_argument("--jobs", type=int, default=max(2, min(10, gh.usable_cores())))
    parser.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    args = parser.parse_args()
    if not os.path.exists(args.host) or not os.path.exists(os.path.join(args.assets, "json/en.json")):
        print("crash_safety: no host or no assets; skipped")
        return 77

    places = gh.discover(args.host, args.assets, size=SIZE)
    if places is None or places["arrow"] is None:
        print("crash_safety: the game has no play scene with an arrow yet")
        return 1
    root = tempfile.mkdtemp(prefix="dotgame-crash-")
    per_lineage = max(1, (args.runs + args.jobs - 1) // args.jobs)
    failures, kills = [], [0]
    lock = threading.Lock()

    def lineage_main(index):
        work = os.path.join(root, "lineage-%02d" % index)
        os.makedirs(work)
        lineage = Lineage(index, args, places, work)
        run = 0
        try:
            for run in range(per_lineage):
                # The first run of a lineage is never killed: it times the session.
                if lineage.run_once(run, kill=run > 0):
                    with lock:
                        kills[0] += 1
        except (Failure, OSError, ValueError) as error:
            with lock:
                failures.append("seed %d, lineage %d (%s), run %d: %s" % (args.seed, index, work, run, error))

    threads = [threading.Thread(target=lineage_main, args=(i,)) for i in range(args.jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    total = per_lineage * args.jobs
    print("crash_safety: seed %d, %d runs in %d lineages, %d killed" % (args.seed, total, args.jobs, kills[0]))
    if failures:
        for failure in failures:
            print("FAIL " + failure)
        return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
