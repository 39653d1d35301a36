#!/usr/bin/env python3
"""Plays one picture of dotgame headless and writes screenshots of it.

For a machine without a display, and for the README's pictures. The game is run twice with a
fresh data directory and the same --epoch, so both runs deal the same first picture: a short
probe run finds that picture's dots in the state dump, then a scripted run puts the finger on
dot 1, traces every dot in order, moves once more to complete the picture and waits for the
reveal, taking screenshots before, during and after. The paths of the screenshots are printed,
one a line. Exit status 0 on success, 1 with a one-line message when anything is missing.

Usage: packaging/demo.py --game build/dotgame --out build/demo
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

DESIGN_HEIGHT = 768.0  # the game's fixed design height in points
# The splash slides to the play scene after 3.0 s (plus a 0.2 s transition): by 4 s the first
# page is dealt and still.
PROBE_SECONDS = 4.0
STEP = 0.1  # seconds between two finger events, long enough for the dots to react visibly
# Completion fades the picture in over 1.0 s and reveals it 1.0 s later.
REVEAL_WAIT = 2.5
RUN_TIMEOUT = 120


class DemoError(Exception):
    pass


def walk(node):
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def active_page(state):
    """The active GameScreen node of a state dump, or None."""
    scene = state.get("scene")
    if not isinstance(scene, dict):
        return None
    for node in walk(scene):
        if node.get("class") == "GameScreen" and node.get("active"):
            return node
    return None


def dots_of(page):
    dots = [node for node in walk(page) if node.get("class") == "TrazelPoint"]
    return sorted(dots, key=lambda dot: dot.get("number", 0))


def run_game(args, extra, data_dir, what):
    command = [args.game, "--headless", "--epoch", str(args.epoch), "--size", args.size,
               "--locale", args.locale, "--data-dir", data_dir] + extra
    if args.assets:
        command += ["--assets", args.assets]
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT,
                                check=False)
    except OSError as error:
        raise DemoError(f"cannot run {args.game}: {error.strerror}") from error
    except subprocess.TimeoutExpired as error:
        raise DemoError(f"the {what} did not end within {RUN_TIMEOUT} s") from error
    if result.returncode != 0:
        last = (result.stderr.strip().splitlines() or ["no output"])[-1]
        raise DemoError(f"the {what} failed with status {result.returncode}: {last}")


def load_state(path, what):
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError) as error:
        raise DemoError(f"the {what} wrote no readable state at {path}: {error}") from error


def to_pixels(point, frame_height):
    """Points (origin bottom left, y up) to window pixels (origin top left, y down)."""
    x_pt, y_pt = point
    scale = frame_height / DESIGN_HEIGHT
    return round(x_pt * scale, 2), round(frame_height - y_pt * scale, 2)


def write_script(path, dots, frame_height, start, shots, final_state):
    """The session: finger on dot 1, every dot in order, one more move, then the reveal.

    Returns the script's lines as well, for the error message of a run that went wrong.
    """
    pixels = [to_pixels(dot["worldPosition"], frame_height) for dot in dots]
    halfway = len(pixels) // 2
    lines = [f"{start:.3f} screenshot {shots['ready']}"]
    time = start + STEP
    lines.append(f"{time:.3f} down {pixels[0][0]} {pixels[0][1]}")
    for index in range(1, len(pixels)):
        time += STEP
        lines.append(f"{time:.3f} move {pixels[index][0]} {pixels[index][1]}")
        if index == halfway:
            # Half way along the next segment, so the line follows the finger in the picture.
            nx, ny = pixels[index + 1] if index + 1 < len(pixels) else pixels[0]
            mx, my = (pixels[index][0] + nx) / 2, (pixels[index][1] + ny) / 2
            time += STEP
            lines.append(f"{time:.3f} move {mx:.2f} {my:.2f}")
            time += STEP
            lines.append(f"{time:.3f} screenshot {shots['tracing']}")
    # Every dot is marked; the next movement completes the picture. Back to dot 1 closes it.
    time += STEP
    lines.append(f"{time:.3f} move {pixels[0][0]} {pixels[0][1]}")
    time += STEP
    lines.append(f"{time:.3f} up {pixels[0][0]} {pixels[0][1]}")
    time += REVEAL_WAIT
    lines.append(f"{time:.3f} screenshot {shots['finished']}")
    lines.append(f"{time:.3f} state {final_state}")
    lines.append(f"{time + STEP:.3f} quit")
    with open(path, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


def play(args):
    if not os.path.isfile(args.game) or not os.access(args.game, os.X_OK):
        raise DemoError(f"{args.game}: no such executable (build it first, or pass --game)")
    os.makedirs(args.out, exist_ok=True)
    shots = {
        "ready": os.path.join(args.out, "ready.png"),
        "tracing": os.path.join(args.out, "play-screen.png"),
        "finished": os.path.join(args.out, "finished-picture.png"),
    }
    for path in shots.values():
        if os.path.exists(path):
            os.remove(path)

    with tempfile.TemporaryDirectory(prefix="dotgame-demo-") as scratch:
        probe_state = os.path.join(scratch, "probe.json")
        frames = int(round(PROBE_SECONDS * 60))
        run_game(args, ["--frames", str(frames), "--state", probe_state],
                 os.path.join(scratch, "probe-data"), "probe run")
        probe = load_state(probe_state, "probe run")
        page = active_page(probe)
        if page is None:
            raise DemoError(f"no active GameScreen in the state after {PROBE_SECONDS} s: "
                            "the play scene did not come up")
        dots = dots_of(page)
        numbers = [dot.get("number") for dot in dots]
        if len(dots) < 2 or numbers != list(range(1, len(dots) + 1)):
            raise DemoError(f"the first page's dots are not numbered 1 to n: {numbers}")
        if any(not isinstance(dot.get("worldPosition"), list) for dot in dots):
            raise DemoError("a dot in the state has no worldPosition")
        frame_height = float(probe["metrics"]["frameSize"][1])
        picture = page.get("pictureName", page.get("picture"))

        script = os.path.join(scratch, "trace.script")
        final_state = os.path.join(scratch, "final.json")
        write_script(script, dots, frame_height, probe.get("time", PROBE_SECONDS), shots,
                     final_state)
        run_game(args, ["--script", script], os.path.join(scratch, "play-data"), "scripted run")

        final = load_state(final_state, "scripted run")
        page = active_page(final)
        if page is None or page.get("pictureName", page.get("picture")) != picture:
            raise DemoError(f"the scripted run did not deal the probe's picture {picture!r}")
        if not page.get("gameFinished"):
            marked = sum(1 for dot in dots_of(page) if dot.get("marked"))
            raise DemoError(f"the picture {picture!r} was not completed: {marked} of "
                            f"{len(dots)} dots marked")
        if dots_of(page):
            raise DemoError(f"the picture {picture!r} was completed but its dots were not "
                            "removed: the reveal did not happen")
    missing = [path for path in shots.values() if not os.path.isfile(path)]
    if missing:
        raise DemoError(f"no screenshot at {', '.join(missing)}")
    return picture, list(shots.values())


def main(argv):
    parser = argparse.ArgumentParser(description="Plays one picture of dotgame headless and "
                                     "writes screenshots of it.")
    parser.add_argument("--game", required=True, help="the dotgame executable")
    parser.add_argument("--out", required=True, help="directory for the screenshots")
    parser.add_argument("--assets", help="asset root (default: the game's own lookup)")
    parser.add_argument("--size", default="1366x768", help="frame size WxH (default 1366x768)")
    parser.add_argument("--epoch", type=int, default=1767225600,
                        help="calendar time the game sees, which picks the picture")
    parser.add_argument("--locale", default="en_US.UTF-8", help="the game's locale")
    args = parser.parse_args(argv)
    try:
        picture, paths = play(args)
    except DemoError as error:
        print(f"demo: {error}", file=sys.stderr)
        return 1
    print(f"demo: traced and finished the picture {picture!r}; screenshots:", file=sys.stderr)
    for path in paths:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
