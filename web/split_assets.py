#!/usr/bin/env python3
"""Splits the asset tree for the page: what the first frame needs (the splash, the string
tables) goes into the data package the page loads first; everything else is served one file
each from the site's assets/ folder and fetched when the game asks for it or ahead of need.
The rest of the interface (buttons, menu, dots, the label font, the click) is fetched at once
while the splash shows, before the play scene opens it: the package's early.txt names it, one
file a line. Both trees hold on-demand.json, the list the page's file system answers from and
the service worker keeps everything by.

  split_assets.py ASSET_ROOT CORE_DIR SITE_ASSETS_DIR FONT

FONT, the page's one system font, is served as system-fonts/<its name>: only the parental
gate writes with it.
"""
import hashlib
import json
import os
import shutil
import sys

# Relative paths (with '/') under these are in the package: on a slow connection every byte
# of it is waited for before the first frame. The rest is fetched on demand.
FIRST_FRAME = ("medium/splash.png", "json/")
# Fetched when asked for or ahead of need by the game; the rest of what is not in the package
# is fetched during the splash (early.txt).
ON_DEMAND_PREFIXES = ("medium/item", "sounds/en/", "sounds/ru/", "sounds/background_music.mp3", "system-fonts/")
# Fetched in the background only, never while a frame waits: the music starts once it is there.
DEFERRED = ("sounds/background_music.mp3",)
# Build bookkeeping of the asset pipeline (stamps, hidden manifests), not assets.
SKIPPED_SUFFIXES = (".stamp",)
SKIPPED_PREFIX = "."


def replace_tree(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def main():
    root, core, site, font = sys.argv[1:5]
    replace_tree(core)
    replace_tree(site)
    sources = [(font, "system-fonts/" + os.path.basename(font))]
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(SKIPPED_SUFFIXES) or name.startswith(SKIPPED_PREFIX):
                continue
            source = os.path.join(folder, name)
            sources.append((source, os.path.relpath(source, root).replace(os.sep, "/")))
    files = {}
    early = []
    for source, relative in sources:
        target_root = core if relative.startswith(FIRST_FRAME) else site
        if target_root is site and not relative.startswith(ON_DEMAND_PREFIXES):
            early.append(relative)
        target = os.path.join(target_root, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)
        if target_root is site:
            with open(source, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()[:16]
            files[relative] = {"size": os.path.getsize(source), "sha": digest}
    index = {"files": files, "deferred": [d for d in DEFERRED if d in files]}
    # In the package for the page's file system, and beside the files for the service worker.
    for folder in (core, site):
        with open(os.path.join(folder, "on-demand.json"), "w") as f:
            json.dump(index, f, sort_keys=True, separators=(",", ":"))
    with open(os.path.join(core, "early.txt"), "w") as f:
        f.write("".join(relative + "\n" for relative in early))
    total = sum(entry["size"] for entry in files.values())
    print(f"web assets: {len(files)} files ({total // 1024} KB) on demand")


if __name__ == "__main__":
    main()
