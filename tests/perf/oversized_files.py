#!/usr/bin/env python3
"""Peak memory of a short headless session with one asset replaced by a sparse file of 256 MiB
and of 1 GiB, beside the same session with the assets as they are, all in one run.

The session deals the first picture of a fresh deck (fixed by --epoch), taps its dot 1 (the
number is spoken and the click plays) and ends: it reads the string table, the font, the first
picture and its background and two effects. Each replaced file keeps its first 64 bytes, so a
reader that reads on takes it for its kind; the effect is also tried as a WAV file, which the
sound decoder reads whole, where an MP3 is decoded as it is read. Peak RSS is GNU time's maximum resident set size.

Then a long string in a string table: en.json with a sound folder of 60 KB (the table within its
limit, the value over its own) and of 10 MB, the session tapping
dot 1 29 times, a second apart (each tap speaks the number from a path made with that folder),
and the state written at the end: peak RSS and the state file's size, beside the same taps with
the table as it is.

usage: oversized_files.py HOST ASSETS [HOST ...]  (several hosts: each measured the same way,
e.g. a build before and after a change; prints one table per host and JSON on the last line)
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import gamehost as gh  # noqa: E402  (the shared helpers of the whole-process tests)

SESSION = "3.5 down 459 596\n3.6 up 459 596\n5.0 quit\n"
KINDS = [
    ("picture", "medium/item_space/item_UFO.png"),
    ("background", "medium/item_space/item_background_space.png"),
    ("font page", "medium/fonts/roboto_white_36/font_0.png"),
    ("font descriptor", "medium/fonts/roboto_white_36/font.fnt"),
    ("effect", "sounds/en/numbers/1.mp3"),
    ("effect as WAV", "sounds/en/numbers/1.mp3"),
    ("string table", "json/en.json"),
]
SIZES = [("256 MiB", 256 << 20), ("1 GiB", 1 << 30)]


def wav_header(size):
    """A RIFF header for 16-bit mono sound at 22050 Hz whose samples fill `size` bytes."""
    data = size - 44
    return (b"RIFF" + struct.pack("<I", size - 8) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16)
            + b"data" + struct.pack("<I", data))


def tree_with(assets, work, name, size, head=None):
    """Links to `assets` where only `name` is a sparse file of `size` bytes, beginning with
    `head` (default: the file's own first 64 bytes)."""
    root, path = gh.linked_tree_but(assets, work, name)
    if head is None:
        with open(os.path.join(assets, name), "rb") as original:
            head = original.read(64)
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size)
    return root


def run(host, assets, work, session=SESSION):
    script = os.path.join(work, "session.txt")
    with open(script, "w") as f:
        f.write(session)
    data = os.path.join(work, "data")
    command = ["/usr/bin/time", "-f", "peak %M", host, "--headless", "--epoch", "1700000000", "--data-dir", data,
               "--assets", assets, "--locale", "en_US.UTF-8", "--script", script]
    done = subprocess.run(command, capture_output=True, text=True, timeout=600)
    lines = done.stderr.splitlines()
    peak = int([l for l in lines if l.startswith("peak ")][-1].split()[1])
    return peak, done.returncode, [l for l in lines if l[:2] in ("E/", "W/")]


def long_value(host, assets):
    taps = "".join("%d.5 down 459 596\n%d.6 up 459 596\n" % (3 + i, 3 + i) for i in range(29))
    rows = []
    for label, folder in (("as shipped", None), ("60 KB folder", "en/numbers/" + "x" * 60000),
                          ("10 MB folder", "en/numbers/" + "x" * (10 << 20))):
        with tempfile.TemporaryDirectory(prefix="dotgame-longvalue-") as work:
            root = assets
            if folder:
                with open(os.path.join(assets, "json/en.json"), encoding="utf-8") as f:
                    table = json.load(f)
                table["game_resourses_sound_number_path"] = folder
                root = tree_with(assets, work, "json/en.json", 0, b"")
                with open(os.path.join(root, "json/en.json"), "w", encoding="utf-8") as f:
                    json.dump(table, f)
            state = os.path.join(work, "end.json")
            peak, rc, errors = run(host, root, work, taps + "33.0 state %s\n33.0 quit\n" % state)
            size = os.path.getsize(state) if os.path.exists(state) else -1
            naming = [l for l in errors if "json" in l]
            rows.append((label, peak, size, rc, naming[0][:110] if naming else ""))
    return rows


def main():
    hosts, assets = [sys.argv[1]] + sys.argv[3:], sys.argv[2]
    results = {}
    for host in hosts:
        rows = []
        with tempfile.TemporaryDirectory(prefix="dotgame-oversized-") as work:
            base, rc, _ = run(host, assets, work)
        rows.append(("none", "", base, rc, ""))
        for kind, name in KINDS:
            for label, size in SIZES:
                with tempfile.TemporaryDirectory(prefix="dotgame-oversized-") as work:
                    head = wav_header(size) if kind == "effect as WAV" else None
                    root = tree_with(assets, work, name, size, head)
                    peak, rc, errors = run(host, root, work)
                naming = [l for l in errors if os.path.basename(name) in l]
                rows.append((kind, label, peak, rc, naming[0][:110] if naming else ""))
        print("== %s" % host)
        print("%-16s %-8s %10s %7s %4s  %s" % ("file", "size", "peak KiB", "vs none", "rc", "first line naming it"))
        for kind, label, peak, rc, line in rows:
            print("%-16s %-8s %10d %+7.1f %4d  %s" % (kind, label, peak, (peak - base) / 1024, rc, line))
        results[host] = [dict(zip(("kind", "size", "peakKiB", "status", "line"), row)) for row in rows]
        long_rows = long_value(host, assets)
        print("%-16s %10s %12s %4s  %s" % ("string table", "peak KiB", "state bytes", "rc", "first line naming it"))
        for label, peak, size, rc, line in long_rows:
            print("%-16s %10d %12d %4d  %s" % (label, peak, size, rc, line))
        results[host + " long value"] = [dict(zip(("table", "peakKiB", "stateBytes", "status", "line"), row))
                                         for row in long_rows]
    print(json.dumps(results))


if __name__ == "__main__":
    main()
