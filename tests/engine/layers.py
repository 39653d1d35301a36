#!/usr/bin/env python3
"""The engine's folders depend one way. Each folder (its path under engine/, so a driver's folder
engine/backends/<driver>/ is a folder of its own) has a place in LAYERS, lowest first; a file may
include headers from its own place or below, never above. Folders in one group of APART never
include each other: the ports, each one folder filling the one table of backends, build on the
shared drivers but not on one another. Also checked: the engine includes nothing of the game, and
no header of the engine includes RapidJSON (its sources may).

The game's classes depend one way too. A class is its header in Classes/ and its sources (a
source belongs to the class whose name its own begins with, so the picture loaders are
GameSlide's); a class depends on every class whose header one of its files includes. No classes
may depend on each other in a loop, with two exceptions: Settings and Utils (Settings reads the
deck with Utils, and Utils plays a sound only when Settings lets it), and Settings reading the
deck's groups from GameSlide, whose pictures and dots then speak through Utils and the
localisation manager, which reach Settings again. The loops that the second closes may come back
to Settings only through those two; every other loop is a fault.

usage: layers.py SOURCE_ROOT | layers.py --self-test"""
import os
import re
import sys

LAYERS = [
    ["base"],
    ["math"],
    ["files"],
    ["image"],
    ["platform"],
    ["net"],
    ["storage"],
    ["audio"],
    ["text"],
    ["render"],
    ["textures"],
    # The node kinds with what runs on nodes (actions, the scheduler, touch and key dispatch),
    # one folder: a node runs actions, listens and schedules callbacks, and each of those holds nodes.
    ["scene"],
    ["webview"],
    # The table every port fills, then the drivers: SDL's shared by two ports, the headless ones
    # (built on SDL's decoder), and the ports, which never include each other (APART).
    ["backends"],
    ["backends/sdl"],
    ["backends/headless"],
    ["backends/desktop", "backends/browser"],
    ["app"],
]
APART = [
    ["backends/desktop", "backends/browser"],
]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def includes(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


def check(root, layers=LAYERS, apart=APART):
    place = {folder: rank for rank, folders in enumerate(layers) for folder in folders}
    group = {folder: number for number, folders in enumerate(apart) for folder in folders}
    engine = os.path.join(root, "engine")
    faults = []
    files = []
    for directory, _, names in os.walk(engine):
        for name in names:
            if name.endswith((".h", ".cpp")):
                files.append(os.path.join(directory, name))
    for path in sorted(files):
        relative = os.path.relpath(path, root)
        parts = relative.split(os.sep)
        if len(parts) < 3:
            continue  # files at the engine's top level belong to no folder
        folder = "/".join(parts[1:-1])
        if folder not in place:
            faults.append(f"{relative}: the folder engine/{folder} has no place in the layer order")
            continue
        for number, kind, target in includes(path):
            if kind == "<":
                if path.endswith(".h") and target.startswith("rapidjson/"):
                    faults.append(f"{relative}:{number}: a header of the engine includes RapidJSON ({target})")
                continue
            if not target.startswith("engine/"):
                faults.append(f"{relative}:{number}: includes \"{target}\", which is not the engine's")
                continue
            used = "/".join(target.split("/")[1:-1])
            if used not in place:
                faults.append(f"{relative}:{number}: includes {target} from a folder with no place")
            elif place[used] > place[folder]:
                faults.append(f"{relative}:{number}: engine/{folder} includes {target}, which sits above it")
            elif used != folder and group.get(used, -1) == group.get(folder, -2):
                faults.append(f"{relative}:{number}: engine/{folder} includes {target}, a port beside it")

    return files, faults


# Classes that may depend on each other both ways; the one dependency left out of the search for
# loops, with the classes through which the loops it closes may come back to where it starts.
GAME_PAIRS = [{"Settings", "Utils"}]
GAME_LEFT_OUT = {("Settings", "GameSlide"): {"Utils", "LocalizationManager"}}


def game_classes(root):
    """{class: {class it depends on: first file:line that says so}} for the game in Classes/."""
    folder = os.path.join(root, "Classes")
    if not os.path.isdir(folder):
        return {}
    names = sorted(name for name in os.listdir(folder) if name.endswith((".h", ".cpp")))
    classes = {name[:-2] for name in names if name.endswith(".h")}
    graph = {name: {} for name in classes}
    for name in names:
        stem = name.rsplit(".", 1)[0]
        owners = [cls for cls in classes if stem.startswith(cls)]
        if not owners:
            continue  # a source of no class: nothing of it can be included
        owner = max(owners, key=len)
        for number, kind, target in includes(os.path.join(folder, name)):
            used = target[:-2] if kind == '"' and target.endswith(".h") else None
            if used in classes and used != owner:
                graph[owner].setdefault(used, f"Classes/{name}:{number}")
    return graph


def loops(graph):
    """The strongly connected sets of more than one class (Tarjan), each sorted."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for used in sorted(graph[node]):
            if used not in index:
                visit(used)
                low[node] = min(low[node], low[used])
            elif used in on_stack:
                low[node] = min(low[node], index[used])
        if low[node] == index[node]:
            members = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                members.append(member)
                if member == node:
                    break
            if len(members) > 1:
                found.append(sorted(members))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check_game(root):
    graph = game_classes(root)
    searched = {cls: {used: where for used, where in uses.items() if (cls, used) not in GAME_LEFT_OUT}
                for cls, uses in graph.items()}
    faults = []
    for members in loops(searched):
        if set(members) in GAME_PAIRS:
            continue
        inside = set(members)
        links = [f"{cls} -> {used} ({where})" for cls in members
                 for used, where in sorted(searched[cls].items()) if used in inside]
        faults.append("the game's classes " + ", ".join(members) + " depend on each other in a loop: " +
                      "; ".join(links))
    for (start, end), back in GAME_LEFT_OUT.items():
        if end not in graph.get(start, {}):
            continue
        for members in loops(graph):
            if start not in members:
                continue
            for cls in members:
                where = graph[cls].get(start)
                if where and cls not in back and cls != start:
                    reached = "directly" if cls == end else f"through {end}"
                    faults.append(f"the game's class {cls} depends on {start} ({where}) and is reached from "
                                  f"{start} {reached}: a loop that comes back other than through "
                                  + " or ".join(sorted(back)))
    return graph, faults


def self_test():
    """A small tree with each kind of fault: the check must name every one, and pass the rest."""
    import tempfile
    layers = [["base"], ["math"], ["audio"], ["scene", "events"], ["backends"], ["backends/shared"],
              ["backends/one", "backends/two"], ["app"]]
    apart = [["backends/one", "backends/two"]]
    tree = {
        "engine/base/Ok.h": '#include <vector>\n',
        "engine/math/Up.h": '#include "engine/app/Engine.h"\n',
        "engine/scene/Node.h": '#include "engine/base/Writer.h"\n#include "engine/events/Listener.h"\n',
        "engine/base/Writer.h": '#include <rapidjson/writer.h>\n',
        "engine/base/Writer.cpp": '#include <rapidjson/writer.h>\n',
        "engine/events/Listener.h": '#include "engine/scene/Node.h"\n',
        "engine/audio/Game.cpp": '#include "GameLayer.h"\n',
        "engine/stray/New.h": '',
        "engine/app/Engine.h": '#include "engine/scene/Node.h"\n#include "engine/backends/one/Port.h"\n',
        "engine/backends/Table.h": '#include "engine/audio/Output.h"\n',
        "engine/audio/Output.h": '',
        "engine/audio/Service.cpp": '#include "engine/backends/shared/Driver.h"\n',
        "engine/backends/shared/Driver.h": '#include "engine/backends/Table.h"\n',
        "engine/backends/one/Port.h": '#include "engine/backends/shared/Driver.h"\n#include "engine/backends/one/Other.h"\n',
        "engine/backends/one/Other.h": '',
        "engine/backends/two/Port.cpp": '#include "engine/backends/one/Port.h"\n',
        "engine/backends/stray/Port.cpp": '',
    }
    expected = ["engine/math/Up.h:1", "engine/audio/Game.cpp:1", "engine/stray has no place",
                "engine/base/Writer.h:1: a header of the engine includes RapidJSON",
                "engine/audio/Service.cpp:1: engine/audio includes engine/backends/shared/Driver.h, which sits above it",
                "engine/backends/two/Port.cpp:1: engine/backends/two includes engine/backends/one/Port.h, a port beside it",
                "engine/backends/stray has no place"]
    with tempfile.TemporaryDirectory() as root:
        for name, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        _, faults = check(root, layers, apart)
    missed = [want for want in expected if not any(want in fault for fault in faults)]
    if missed or len(faults) != len(expected):
        print("self-test: expected", expected, "got", faults)
        return 1

    # The game: the allowed pair and the left-out dependency pass, a loop through them does not,
    # a source counts for the class it begins with, and a loop of two or of three is found.
    game = {
        "Classes/Settings.h": '#include "Local.h"\n',
        "Classes/Settings.cpp": '#include "Settings.h"\n#include "GameSlide.h"\n#include "Utils.h"\n',
        "Classes/Utils.h": '',
        "Classes/Utils.cpp": '#include "Settings.h"\n',
        "Classes/Local.h": '',
        "Classes/GameSlide.h": '#include <vector>\n',
        "Classes/GameSlideCatalogue.cpp": '#include "GameSlide.h"\n#include "Picture.h"\n',
        "Classes/Picture.h": '',
        "Classes/Picture.cpp": '#include "Utils.h"\n',
        "Classes/Ahead.h": '',
        "Classes/Ahead.cpp": '#include "Settings.h"\n',
        "Classes/Page.h": '#include "Menu.h"\n',
        "Classes/Menu.h": '',
        "Classes/Menu.cpp": '#include "Page.h"\n',
        "Classes/Shelf.h": '',
        "Classes/Shelf.cpp": '#include "Strings.h"\n',
        "Classes/Strings.h": '',
        "Classes/Strings.cpp": '#include "Gate.h"\n',
        "Classes/Gate.h": '',
        "Classes/Gate.cpp": '#include "Shelf.h"\n',
    }
    expected = ["Menu, Page depend on each other in a loop: Menu -> Page (Classes/Menu.cpp:1); "
                "Page -> Menu (Classes/Page.h:1)",
                "Gate, Shelf, Strings depend"]
    faults = game_faults(game)
    if len(faults) != len(expected) or any(not any(want in f for f in faults) for want in expected):
        print("self-test: expected", expected, "got", faults)
        return 1
    # Coming back to Settings from what the left-out dependency leads to, other than through the
    # two services, is a fault; through them (Picture -> Utils above) it is not.
    faults = game_faults(dict(game, **{"Classes/GameSlide.cpp": '#include "Ahead.h"\n'}))
    if len(faults) != 3 or not any("class Ahead depends on Settings (Classes/Ahead.cpp:1)" in f for f in faults):
        print("self-test: a loop back through Ahead went unseen:", faults)
        return 1
    print("layers self-test: every planted fault found, nothing else")
    return 0


def game_faults(tree):
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        for name, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        return check_game(root)[1]


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    files, faults = check(sys.argv[1])
    classes, game_faults_found = check_game(sys.argv[1])
    faults += game_faults_found
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers: {len(files)} engine files, every include points down; "
          f"{len(classes)} game classes depend one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
