#!/usr/bin/env python3
"""Splits the asset tree for the page: what every visit needs before the first frame (the
interface, the splash, the string tables) goes into the data package the page loads first;
the pictures, their backgrounds, the spoken names and numbers and the music are served one
file each from the site's assets/ folder and fetched when the game asks for them or ahead of
need. Both trees hold on-demand.json, the list the page's file system answers from and the
service worker keeps everything by.

  split_assets.py ASSET_ROOT CORE_DIR SITE_ASSETS_DIR FONT

FONT, the page's one system font, is served as system-fonts/<its name>: only the parental
gate writes with it.
"""
import hashlib
import json
import os
import shutil
import sys

# Relative paths (with '/') under these are fetched on demand; the rest is in the package.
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
    for source, relative in sources:
        target_root = site if relative.startswith(ON_DEMAND_PREFIXES) else core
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
    total = sum(entry["size"] for entry in files.values())
    print(f"web assets: {len(files)} files ({total // 1024} KB) on demand")


if __name__ == "__main__":
    main()
