"""Runs the real game through the desktop host, headless, and reads its state dumps.

Positions of the things a player touches come from the state dump (scene points, y up) and are
turned into window pixels (y down) the way the host reports a mouse.
"""
import json
import os
import random
import signal
import subprocess
import tempfile
import time

FRAME = 1.0 / 60.0


def usable_cores():
    """The cores this process may run on (taskset, a container), not every core of the machine."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 2


def load_state(path):
    """The parsed state dump, or None when it is missing or not whole (a run killed mid-write)."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def walk(node):
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def find(state, predicate):
    return [n for n in walk(state["scene"]) if predicate(n)]


def to_window(state, point):
    """Scene points (y up) to window pixels (y down)."""
    frame_w, frame_h = state["metrics"]["frameSize"]
    _, visible_h = state["metrics"]["visibleSize"]
    scale = frame_h / visible_h
    return round(point[0] * scale, 1), round(frame_h - point[1] * scale, 1)


def centre(node):
    """The centre of a node's box in scene points, from its anchor's world position."""
    x, y = node["worldPosition"]
    w, h = node["contentSize"]
    sx, sy = node["scale"]
    ax, ay = node["anchor"]
    return x + (0.5 - ax) * w * sx, y + (0.5 - ay) * h * sy


def game_layer(state):
    layers = find(state, lambda n: n["class"] == "GameLayer")
    return layers[0] if layers else None


def screens(state):
    return find(state, lambda n: n["class"] == "GameScreen")


def active_screen(state):
    active = [s for s in screens(state) if s.get("active")]
    return active[0] if active else None


def arrow_button(state):
    menus = find(state, lambda n: n["class"] == "Menu" and n["tag"] == 1001)
    if not menus:
        return None
    buttons = [c for c in menus[0]["children"] if c["class"] == "ImageButton"]
    return buttons[0] if buttons else None


def menu_layer(state):
    layers = find(state, lambda n: n["class"] == "MenuLayer")
    return layers[0] if layers else None


def menu_handle(state):
    """The visible handle sprite of the drop-down menu."""
    layer = menu_layer(state)
    if layer is None:
        return None
    handles = [c for c in layer["children"] if c["class"] == "Sprite" and c.get("visible")
               and (c.get("texture") or "").startswith("medium/menuItems/menu_drop")]
    return handles[0] if handles else None


def menu_buttons(state):
    """The sound, music and language buttons, in that order."""
    layer = menu_layer(state)
    if layer is None:
        return []
    for child in layer["children"]:
        if child["class"] == "Menu":
            return [c for c in child["children"] if c["class"] == "ImageButton"]
    return []


def store(state):
    return state.get("store", {}) if state else {}


def error_lines(state):
    return [r for r in state.get("log", []) if r.get("priority") in ("E", "F")]


class Host:
    """One data directory and the runs of the game on it."""

    def __init__(self, binary, assets, data_dir, locale="en_US.UTF-8", epoch=0, size=(1366, 768), env=None):
        self.binary = binary
        self.assets = assets
        self.data_dir = data_dir
        self.locale = locale
        self.epoch = epoch
        self.size = size
        self.env = dict(os.environ, **(env or {}))

    def command(self, script_path, frames=None):
        args = [self.binary, "--headless", "--size", "%dx%d" % self.size, "--assets", self.assets,
                "--data-dir", self.data_dir, "--locale", self.locale, "--epoch", str(self.epoch),
                "--script", script_path]
        if frames is not None:
            args += ["--frames", str(frames)]
        return args

    def start(self, lines, work_dir, name="run"):
        """Starts a run of the script `lines` ("SECONDS VERB ARGS"); returns the process."""
        script = os.path.join(work_dir, name + ".script")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        err = open(os.path.join(work_dir, name + ".stderr"), "wb")
        try:
            return subprocess.Popen(self.command(script), stdout=subprocess.DEVNULL, stderr=err, env=self.env)
        finally:
            err.close()

    def run(self, lines, work_dir, name="run", timeout=120):
        """Runs the script to its end; returns (exit status, standard error)."""
        process = self.start(lines, work_dir, name)
        try:
            rc = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            rc = "timeout"
        with open(os.path.join(work_dir, name + ".stderr"), encoding="utf-8", errors="replace") as f:
            return rc, f.read()


def kill_at(process, seconds):
    """SIGKILL after `seconds` of real time unless the run ended first; True when it was killed."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        time.sleep(0.005)
    if process.poll() is not None:
        return False
    process.send_signal(signal.SIGKILL)
    process.wait()
    return True


def discover(binary, assets, locale="en_US.UTF-8", size=(1366, 768)):
    """Positions of the arrow, the menu handle and (with the menu open) its buttons, in window
    pixels, from a run on a fresh data directory; None for what the build does not have yet."""
    with tempfile.TemporaryDirectory(prefix="dotgame-discover-") as work:
        host = Host(binary, assets, os.path.join(work, "data"), locale, size=size)
        closed = os.path.join(work, "closed.json")
        opened = os.path.join(work, "open.json")
        first = load_first_state(host, work, closed)
        if first is None:
            return None
        places = {"arrow": None, "handle": None, "handle_open": None, "buttons": []}
        arrow = arrow_button(first)
        handle = menu_handle(first)
        if arrow is not None:
            places["arrow"] = to_window(first, centre(arrow))
        if handle is not None:
            places["handle"] = to_window(first, centre(handle))
            hx, hy = places["handle"]
            t = 3.5
            lines = ["%.3f down %s %s" % (t, hx, hy), "%.3f up %s %s" % (t + 0.05, hx, hy),
                     "%.3f state %s" % (t + 1.0, opened), "%.3f quit" % (t + 1.0)]
            host.run(lines, work, "open")
            state = load_state(opened)
            if state is not None:
                places["buttons"] = [to_window(state, centre(b)) for b in menu_buttons(state)]
                handle = menu_handle(state)
                if handle is not None:
                    places["handle_open"] = to_window(state, centre(handle))
        return places


def load_first_state(host, work, path, at=3.5):
    host.run(["%.3f state %s" % (at, path), "%.3f quit" % at], work, "first")
    return load_state(path)


def tap(lines, t, point):
    x, y = point
    lines.append("%.3f down %s %s" % (t, x, y))
    lines.append("%.3f up %s %s" % (t + 3 * FRAME, x, y))
    return t + 4 * FRAME


def seeded(seed):
    return random.Random(seed)


def table_pointing_at(assets, work, url):
    """An asset tree of links to `assets` with both string tables asking for `url` (the page's
    address is set too: the shelf makes no button without one)."""
    root = os.path.join(work, "assets")
    os.makedirs(os.path.join(root, "json"))
    for entry in os.listdir(assets):
        if entry != "json":
            os.symlink(os.path.join(assets, entry), os.path.join(root, entry))
    for name in os.listdir(os.path.join(assets, "json")):
        with open(os.path.join(assets, "json", name), encoding="utf-8") as f:
            table = json.load(f)
        table["APPS_SHELF_ICON_URL_ANDROID"] = url
        table["APPS_SHELF_SITE_URL_ANDROID"] = url
        with open(os.path.join(root, "json", name), "w", encoding="utf-8") as f:
            json.dump(table, f, ensure_ascii=False)
    return root


def linked_tree_but(assets, work, name):
    """A tree of links to `assets` under work/assets in which `name` alone is left out, so the
    caller can put a file of its own there. Returns the tree's root and the path for `name`."""
    root = os.path.join(work, "assets")
    parts = name.split("/")
    src, dst = assets, root
    os.makedirs(root)
    for depth, part in enumerate(parts):
        for entry in os.listdir(src):
            if entry != part:
                os.symlink(os.path.join(src, entry), os.path.join(dst, entry))
        if depth < len(parts) - 1:
            src, dst = os.path.join(src, part), os.path.join(dst, part)
            os.makedirs(dst)
    return root, os.path.join(dst, parts[-1])
