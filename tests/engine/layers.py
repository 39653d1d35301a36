#!/usr/bin/env python3
"""The engine's folders depend one way. Each folder (its path under engine/, so a driver's folder
engine/backends/<driver>/ is a folder of its own) has a place in LAYERS, lowest first; a file may
include headers from its own place or below, never above. Folders in one group of APART never
include each other: the ports, each one folder filling the one table of backends, build on the
shared drivers but not on one another. Also checked: the engine includes nothing of the game, and
no header of the engine includes RapidJSON (its sources may).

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
    ["scene", "actions", "events", "scheduler", "webview"],
    ["backends"],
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
    print("layers self-test: every planted fault found, nothing else")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    files, faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers: {len(files)} engine files, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
