#!/usr/bin/env python3
"""Every asset in turn missing, then damaged (a PNG truncated and one that is not a PNG, an empty
MP3, a broken .fnt, a string table that is not JSON), under a short real session: launch, deal,
open and close the settings, deal again.

Each run must end normally with the play scene up; when the session uses the file, at least one
warning or error line must name it; and a damaged file that is not part of the interface itself
must leave the game dealing pictures. A picture's files are exercised by storing a deck that
deals that picture first.

usage: fault_assets.py HOST ASSETS [--jobs N]
In CI the spoken voices (sounds/<language>/...) are left out: only tracing a picture reaches
them. DOTGAME_LONG=1 adds them.
"""
import argparse
import concurrent.futures
import os
import shutil
import sqlite3
import sys
import tempfile

import gamehost as gh

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "catalogue"))
import picture_catalogue  # noqa: E402

SIZE = (683, 384)
# Faults the game has today, reported to its owners; listed so the suite guards the rest. Each
# is printed on every run, and a case listed here that passes fails the suite (remove it).
KNOWN = {}
# A stored deck holds every picture value once.
PICTURES = len(picture_catalogue.read())
# Without these the play scene has no arrow, or no way to show dots: nothing more to play.
INTERFACE = ("medium/buttons/right_active.png", "medium/dot_blue.png", "medium/dot_purple.png",
             "medium/fonts/roboto_white_36/font.fnt", "medium/fonts/roboto_white_36/font_0.png")


def damaged_variants(name, data):
    """(label, bytes or None for a missing file) for one asset."""
    variants = [("missing", None)]
    if name.endswith(".png"):
        variants += [("truncated", data[: max(8, len(data) // 2)]), ("not a PNG", b"GIF89a this is not a picture\n" * 4)]
    elif name.endswith(".mp3"):
        variants += [("empty", b"")]
    elif name.endswith(".fnt"):
        variants += [("broken", b"info face=\"x\"\ncommon lineHeight=abc\nchar id=\n")]
    elif name.endswith(".json"):
        variants += [("not JSON", b"this is not a string table {")]
    else:
        variants += [("garbage", b"\x00\xff garbage")]
    return variants


def catalogue(source_dir):
    """asset name -> the first picture value that uses it."""
    users = {}
    for p in picture_catalogue.read(os.path.join(source_dir, "assets/catalogue.tsv")):
        for path in (p.background, p.picture):
            users.setdefault("medium/" + path, p.value)
    return users


def tree_with(assets, work, name, content):
    """A tree of links to `assets` where only `name` is missing or has `content`."""
    root, path = gh.linked_tree_but(assets, work, name)
    if content is not None:
        with open(path, "wb") as f:
            f.write(content)
    return root


def seed_store(data_dir, first_picture):
    os.makedirs(data_dir, exist_ok=True)
    connection = sqlite3.connect(os.path.join(data_dir, "store.sqlite3"))
    with connection:
        connection.execute("CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")
        connection.execute("INSERT OR REPLACE INTO entries VALUES('is_first_run', 0)")
        if first_picture is not None:
            deck = [first_picture] + [v for v in range(PICTURES) if v != first_picture]
            connection.execute("INSERT OR REPLACE INTO entries VALUES('key_shuffle_array', ?)",
                               (",".join(map(str, deck)),))
    connection.close()


def session(places, final):
    lines = []
    t = gh.tap(lines, 3.5, places["arrow"]) + 0.3
    if places["handle"] and places["handle_open"]:
        t = gh.tap(lines, t, places["handle"]) + 0.6
        t = gh.tap(lines, t, places["handle_open"]) + 0.6
    t = gh.tap(lines, t, places["arrow"]) + 0.3
    lines += ["%.3f state %s" % (t, final), "%.3f quit" % t]
    return lines


def used_by_session(state):
    used = set(state.get("textures", []))
    for record in state.get("audio", {}).get("journal", []):
        if record.get("file"):
            used.add(record["file"])
    return used


repeated = []  # cases whose file is named by more than one line: reported, not failed


def one_case(args, places, used, users, name, label, content):
    with tempfile.TemporaryDirectory(prefix="dotgame-fault-") as work:
        root = tree_with(args.assets, work, name, content)
        data = os.path.join(work, "data")
        seed_store(data, users.get(name))
        host = gh.Host(args.host, root, data, size=SIZE)
        final = os.path.join(work, "final.json")
        rc, stderr = host.run(session(places, final), work, timeout=300)
        what = "%s %s" % (name, label)
        if rc != 0:
            return "%s: the run ended with status %s: %s" % (what, rc, stderr[-600:])
        state = gh.load_state(final)
        if state is None or gh.game_layer(state) is None:
            return "%s: no play scene at the end" % what
        base = os.path.basename(name)
        naming = [line for line in stderr.splitlines() if line[:2] in ("W/", "E/", "F/") and base in line]
        if (name in used or name in users) and not naming:
            return "%s: no warning or error line names the file" % what
        if len(naming) > 1:
            repeated.append("%s: %d lines" % (what, len(naming)))
        screen = gh.active_screen(state)
        playing = screen is not None and screen.get("picture", -1) >= 0 and screen["picture"] != users.get(name, -2)
        if name not in INTERFACE and not playing:
            return "%s: the game stopped dealing pictures" % what
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("assets")
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "../.."))
    parser.add_argument("--jobs", type=int, default=max(2, min(12, gh.usable_cores())))
    parser.add_argument("--only", help="a substring of the asset names to test")
    args = parser.parse_args()
    if not os.path.exists(args.host) or not os.path.exists(os.path.join(args.assets, "json/en.json")):
        print("fault_assets: no host or no assets; skipped")
        return 77
    long_mode = os.environ.get("DOTGAME_LONG") == "1"
    places = gh.discover(args.host, args.assets, size=SIZE)
    if places is None or places["arrow"] is None:
        print("fault_assets: the game has no play scene with an arrow yet")
        return 1
    users = catalogue(args.source)

    with tempfile.TemporaryDirectory(prefix="dotgame-fault-base-") as work:
        data = os.path.join(work, "data")
        seed_store(data, None)
        final = os.path.join(work, "final.json")
        gh.Host(args.host, args.assets, data, size=SIZE).run(session(places, final), work)
        baseline = gh.load_state(final)
    if baseline is None:
        print("fault_assets: the undamaged session wrote no state")
        return 1
    used = used_by_session(baseline)

    names = []
    for folder, _, files in os.walk(args.assets):
        for f in files:
            name = os.path.relpath(os.path.join(folder, f), args.assets)
            if f.startswith("."):
                continue  # the generator's own bookkeeping
            if not long_mode and name.startswith(("sounds/en/", "sounds/ru/")):
                continue
            if args.only and args.only not in name:
                continue
            names.append(name)
    names.sort()
    cases = []
    for name in names:
        with open(os.path.join(args.assets, name), "rb") as f:
            data = f.read()
        cases += [(name, label, content) for label, content in damaged_variants(name, data)]

    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(one_case, args, places, used, users, *case) for case in cases]
        for case, future in zip(cases, futures):
            result = future.result()
            known = KNOWN.get((case[0], case[1]))
            if known and result and result.endswith(known):
                print("KNOWN " + result)
            elif known:
                failures.append("%s %s: listed as a known fault but now %s" % (case[0], case[1], result or "passes"))
            elif result:
                failures.append(result)
    print("fault_assets: %d cases over %d assets, %d failed; %d named in more than one line%s" %
          (len(cases), len(names), len(failures), len(repeated), (": " + "; ".join(sorted(repeated)[:8])) if repeated else ""))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
