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
import struct
import subprocess
import sys
import tempfile
import zlib

# Relative paths (with '/') under these are in the package: on a slow connection every byte
# of it is waited for before the first frame. The rest is fetched on demand.
FIRST_FRAME = ("medium/splash.png", "json/")
# Fetched when asked for or ahead of need by the game; the rest of what is not in the package
# is fetched during the splash (early.txt).
ON_DEMAND_PREFIXES = ("medium/item", "sounds/en/", "sounds/ru/", "sounds/background_music.mp3", "system-fonts/")
# Fetched in the background only, never while a frame waits: the music starts once it is there.
DEFERRED = ("sounds/background_music.mp3",)
# Deflates the first frame's pictures harder than zlib can (deps/web.apt installs it).
ZOPFLI = shutil.which("zopfli")
# Build bookkeeping of the asset pipeline (stamps, hidden manifests), not assets.
SKIPPED_SUFFIXES = (".stamp",)
SKIPPED_PREFIX = "."


def png_chunks(data):
    at, chunks = 8, []
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        chunks.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    return chunks


def unfilter(raw, width, height, bpp):
    stride, prev, out = width * bpp, bytearray(width * bpp), bytearray()
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], (prev[x - bpp] if x >= bpp else 0)
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        prev = line
    return out


def filtered(pixels, width, height, bpp):
    """Each row with the filter whose bytes are smallest taken as signed (the usual heuristic)."""
    stride, prev, out = width * bpp, bytes(width * bpp), bytearray()
    for y in range(height):
        line = pixels[y * stride:(y + 1) * stride]
        left = bytes(bpp) + line[:-bpp]
        upleft = bytes(bpp) + prev[:-bpp]
        paeth = bytearray(stride)
        for x in range(stride):
            a, b, c = left[x], prev[x], upleft[x]
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            paeth[x] = (line[x] - (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows = {0: bytes(line), 1: bytes((v - a) & 255 for v, a in zip(line, left)),
                2: bytes((v - b) & 255 for v, b in zip(line, prev)), 4: bytes(paeth)}
        kind = min(rows, key=lambda k: sum(v if v < 128 else 256 - v for v in rows[k]))
        out.append(kind)
        out += rows[kind]
        prev = line
    return bytes(out)


def repack_png(source, target):
    """The same pixels in fewer bytes where an 8-bit RGBA picture is wholly opaque: stored as
    RGB (the engine hands back RGBA whatever the stored form). Else, or when not smaller, a copy."""
    with open(source, "rb") as f:
        data = f.read()
    chunks = png_chunks(data)
    kinds = [kind for kind, _ in chunks]
    if kinds[0] != b"IHDR" or set(kinds) != {b"IHDR", b"IDAT", b"IEND"}:
        shutil.copyfile(source, target)
        return
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if depth != 8 or colour != 6 or interlace:
        shutil.copyfile(source, target)
        return
    rgba = unfilter(zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT")), width, height, 4)
    if rgba[3::4].count(255) != width * height:
        shutil.copyfile(source, target)
        return
    rgb = bytearray(width * height * 3)
    for channel in range(3):
        rgb[channel::3] = rgba[channel::4]
    def deflated(rows):
        packer = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
        return packer.compress(rows) + packer.flush()

    # Also every row unfiltered: in a picture of flat areas deflate then finds whole runs of the
    # rows above, which the per-row heuristic cannot see (the splash: 113 KB against 131 KB).
    stride = width * 3
    unfiltered = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    rows, body = min(((r, deflated(r)) for r in (filtered(bytes(rgb), width, height, 3), unfiltered)),
                     key=lambda candidate: len(candidate[1]))
    # The chosen rows deflated harder by zopfli, the same stream format (the splash: 4 % less;
    # three iterations take about 15 s, more gain almost nothing).
    with tempfile.NamedTemporaryFile() as raw:
        raw.write(rows)
        raw.flush()
        harder = subprocess.run([ZOPFLI, "--zlib", "--i3", "-c", raw.name], check=True, stdout=subprocess.PIPE).stdout
    if zlib.decompress(harder) == rows and len(harder) < len(body):
        body = harder

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    packed = (data[:8] + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
              chunk(b"IDAT", body) + chunk(b"IEND", b""))
    with open(target, "wb") as f:
        f.write(packed if len(packed) < len(data) else data)


def replace_tree(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def main():
    root, core, site, font = sys.argv[1:5]
    if not ZOPFLI:
        sys.exit("split_assets.py: zopfli is not installed (deps/web.apt)")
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
        # What the first frame waits for is made as small as its pixels allow.
        if target_root is core and relative.endswith(".png"):
            repack_png(source, target)
        else:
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
