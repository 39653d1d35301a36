#!/usr/bin/env python3
"""The Debian package, built from the build tree, unpacked into a scratch root and played there.

Usage: package_test.py BUILD_DIR. Builds the package with cpack into a scratch directory,
checks what a distribution checks (lintian, the copyright file, the AppStream data, the
private libraries), extracts it with dpkg -x and runs the installed game headless from the
extracted tree with a clean environment, as a user who just installed it would.
"""

import glob
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "catalogue"))
import picture_catalogue  # noqa: E402

BUILD_DIR = ""
ICON_SIZES = (16, 32, 48, 64, 128, 256, 512)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, check=False, **kwargs)


def tree(root):
    """Every file under root with its size and modification time."""
    found = {}
    for parent, _, files in os.walk(root):
        for name in files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            found[os.path.relpath(path, root)] = (info.st_size, info.st_mtime_ns)
    return found


def emoji_picture_files():
    """The finished pictures' files that come from an emoji set rather than our own drawings."""
    files = {p.word: p.picture for p in picture_catalogue.read() if p.own}
    return {files[word] for word, source in picture_catalogue.art_sources().items() if ":" in source and word in files}


def cache_value(name):
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as file:
        for line in file:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
    raise AssertionError(f"{name} is not in the CMake cache")


def paragraphs(text):
    """The paragraphs of a Debian control-style file, each as {field: value}."""
    found = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and name:
                fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        found.append(fields)
    return found


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="dotgame-package-")
        out = os.path.join(cls.scratch, "package")
        built = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                     "-B", out])
        if built.returncode != 0:
            raise AssertionError(f"cpack failed:\n{built.stdout}\n{built.stderr}")
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs}, expected one .deb")
        cls.deb = os.path.join(out, debs[0])
        cls.root = os.path.join(cls.scratch, "root")
        extracted = run(["dpkg-deb", "-x", cls.deb, cls.root])
        if extracted.returncode != 0:
            raise AssertionError(f"dpkg -x failed: {extracted.stderr}")
        cls.usr = os.path.join(cls.root, "usr")
        cls.bindir = cache_value("DOTGAME_INSTALL_BINDIR")
        cls.libdir = cache_value("DOTGAME_INSTALL_LIBDIR")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_depends_on_the_packages_of_the_linked_libraries(self):
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"]).stdout
        names = {entry.split()[0] for entry in depends.replace("|", ",").split(",") if entry.strip()}
        for package in ("libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-ttf-2.0-0", "libpng16-16",
                        "libjpeg62-turbo", "libcurl4", "libsqlite3-0", "libfontconfig1"):
            with self.subTest(package=package):
                self.assertIn(package, names)
        self.assertFalse([name for name in names if name.endswith("-dev")], depends)

    def test_layout_desktop_entry_and_icons(self):
        for relative in (f"{self.bindir}/dotgame", f"{self.libdir}/libdotgame.so", f"{self.libdir}/libdotengine.so",
                         "share/dotgame/json/en.json", "share/dotgame/json/ru.json",
                         "share/dotgame/medium/splash.png",
                         "share/dotgame/sounds/background_music.mp3",
                         "share/doc/dotgame/copyright", "share/doc/dotgame/CREDITS.md",
                         "share/doc/dotgame/changelog.gz",
                         "share/applications/dotgame.desktop",
                         "share/metainfo/org.dotgame.dotgame.metainfo.xml",
                         "share/icons/hicolor/scalable/apps/dotgame.svg"):
            with self.subTest(path=relative):
                self.assertTrue(os.path.isfile(os.path.join(self.usr, relative)))
        for size in ICON_SIZES:
            with self.subTest(icon=size):
                icon = os.path.join(self.usr, f"share/icons/hicolor/{size}x{size}/apps/dotgame.png")
                self.assertTrue(os.path.isfile(icon))
                self.assertEqual(png_size(icon), (size, size))
        entry = os.path.join(self.usr, "share/applications/dotgame.desktop")
        if shutil.which("desktop-file-validate"):
            checked = run(["desktop-file-validate", entry])
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_installs_only_what_the_game_reads(self):
        data = os.path.join(self.usr, "share/dotgame")
        kinds = {os.path.splitext(name)[1] for name in tree(data)}
        self.assertEqual(kinds, {".json", ".png", ".fnt", ".mp3"})
        self.assertEqual([name for name in tree(data) if os.path.basename(name).startswith(".")], [])
        # The libraries are private: nothing in the linker's directories, no ldconfig call.
        self.assertTrue(self.libdir.startswith("lib/") and self.libdir.endswith("/dotgame"), self.libdir)
        self.assertEqual(glob.glob(os.path.join(self.usr, "lib", "*.so*")) +
                         glob.glob(os.path.join(self.usr, "lib", "*-linux-gnu", "*.so*")), [])
        control = os.path.join(self.scratch, "control")
        self.assertEqual(run(["dpkg-deb", "-e", self.deb, control]).returncode, 0)
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"], "maintainer scripts or triggers")

    def test_a_distribution_would_accept_it(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed (deps/release.apt)")
        checked = run(["lintian", "--no-tag-display-limit", self.deb])
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)
        maintainer = run(["dpkg-deb", "-f", self.deb, "Maintainer"]).stdout.strip()
        self.assertEqual(maintainer, cache_value("DOTGAME_MAINTAINER"))
        metainfo = os.path.join(self.usr, "share/metainfo/org.dotgame.dotgame.metainfo.xml")
        if shutil.which("appstreamcli"):
            checked = run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo])
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        component = ElementTree.parse(metainfo).getroot()
        for licence in ("project_license", "metadata_license"):
            self.assertTrue((component.findtext(licence) or "").strip(), licence)
        self.assertIsNotNone(component.find("releases/release"), "no release")
        # A game for small children: rated, and nothing in the rating above "none".
        rating = component.find("content_rating")
        self.assertIsNotNone(rating)
        self.assertEqual(rating.get("type"), "oars-1.1")
        rated = {a.get("id"): a.text for a in rating.findall("content_attribute")}
        self.assertEqual({k: v for k, v in rated.items() if v != "none"}, {})

    def test_copyright_names_every_source_and_only_installed_files(self):
        with open(os.path.join(self.usr, "share/doc/dotgame/copyright"), encoding="utf-8") as file:
            header, *stanzas = paragraphs(file.read())
        self.assertTrue(header["Format"].startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"))
        files = [stanza for stanza in stanzas if "Files" in stanza]
        texts = {stanza["License"].split("\n")[0] for stanza in stanzas if "Files" not in stanza}
        self.assertEqual(files[0]["Files"], "*")
        holders = "\n".join(stanza["Copyright"] for stanza in files)
        for holder in ("dotgame developers", "Microsoft Corporation", "Google Inc.", "Carnegie Mellon University",
                       "Nickolay V. Shmyrev", "Frank Wen"):
            with self.subTest(holder=holder):
                self.assertIn(holder, holders)
        pictures = set()
        for stanza in files:
            for name in stanza["License"].split(" and "):
                with self.subTest(license=name):
                    self.assertIn(name, texts, "a licence without its text")
            for pattern in stanza["Files"].split():
                with self.subTest(pattern=pattern):
                    self.assertTrue(glob.glob(os.path.join(self.usr, pattern)), "names nothing installed")
                if pattern.startswith("share/dotgame/medium/item"):
                    pictures.add(pattern)
        # The emoji stanzas name the finished pictures one by one, never a background: one
        # pattern for each picture file that an emoji set draws.
        self.assertEqual(len(pictures), len(emoji_picture_files()))
        self.assertFalse([p for p in pictures if "background" in p])

    def test_binaries_find_each_other_relative_to_themselves(self):
        to_lib = os.path.relpath("/" + self.libdir, "/" + self.bindir)
        for relative, expected in ((f"{self.bindir}/dotgame", f"$ORIGIN/{to_lib}"),
                                   (f"{self.libdir}/libdotgame.so", "$ORIGIN")):
            with self.subTest(binary=relative):
                dynamic = run(["readelf", "-d", os.path.join(self.usr, relative)]).stdout
                paths = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines()
                         if "RUNPATH" in line or "RPATH" in line]
                self.assertEqual(paths, [expected])

    def test_installed_game_runs_from_its_prefix_and_writes_only_to_xdg_data(self):
        home = os.path.join(self.scratch, "home")
        data = os.path.join(self.scratch, "xdg-data")
        cwd = os.path.join(self.scratch, "cwd")
        for path in (home, data, cwd):
            os.makedirs(path, exist_ok=True)
        state = os.path.join(self.scratch, "state.json")
        before = tree(self.root)
        # A clean environment: nothing points the game at the build tree or its assets.
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_DATA_HOME": data, "LANG": "C.UTF-8",
               "SDL_AUDIODRIVER": "dummy"}
        played = run([os.path.join(self.usr, self.bindir, "dotgame"), "--headless", "--frames", "240",
                      "--state", state], cwd=cwd, env=env, timeout=120)
        self.assertEqual(played.returncode, 0, played.stderr)

        with open(state, encoding="utf-8") as file:
            dump = json.load(file)
        errors = [line for line in dump["log"] if line["priority"] in ("E", "F")
                  or line["tag"] == "host"]
        self.assertEqual(errors, [])
        # The splash and the play scene's interface drew from the installed asset tree.
        self.assertTrue(dump["textures"])

        self.assertTrue(os.path.isfile(os.path.join(data, "dotgame", "store.sqlite3")))
        self.assertEqual(tree(self.root), before, "the game wrote into its installed tree")
        self.assertEqual(os.listdir(cwd), [])
        self.assertEqual(os.listdir(home), [], "the game wrote to HOME despite XDG_DATA_HOME")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: package_test.py BUILD_DIR")
    BUILD_DIR = sys.argv.pop(1)
    unittest.main(verbosity=2)
