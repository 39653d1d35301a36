#!/usr/bin/env python3
"""The headless demo traces and finishes a picture at a frame size other than the design's.

Usage: demo_test.py DEMO_SCRIPT GAME ASSET_ROOT. A frame of 1024x600 pixels makes a point
smaller than a pixel, so a slip in the conversion of the dots' points to window pixels leaves
the picture unfinished and the demo fails.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

DEMO = GAME = ASSETS = ""


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", header[16:24])


class HeadlessDemo(unittest.TestCase):
    def setUp(self):
        self.out = tempfile.mkdtemp(prefix="dotgame-demo-test-")
        self.addCleanup(shutil.rmtree, self.out, True)

    def test_traces_one_picture_and_prints_its_screenshots(self):
        played = subprocess.run([sys.executable, DEMO, "--game", GAME, "--assets", ASSETS,
                                 "--out", self.out, "--size", "1024x600"],
                                capture_output=True, text=True, timeout=300, check=False)
        self.assertEqual(played.returncode, 0, played.stderr)
        printed = played.stdout.split()
        self.assertEqual([os.path.basename(path) for path in printed],
                         ["ready.png", "play-screen.png", "finished-picture.png"])
        digests = set()
        for path in printed:
            with self.subTest(screenshot=path):
                self.assertEqual(png_size(path), (1024, 600))
                with open(path, "rb") as file:
                    digests.add(hashlib.sha256(file.read()).hexdigest())
        self.assertEqual(len(digests), 3, "before, during and after look the same")

    def test_missing_game_is_one_clear_line(self):
        missing = os.path.join(self.out, "no-such-dotgame")
        played = subprocess.run([sys.executable, DEMO, "--game", missing, "--out", self.out],
                                capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(played.returncode, 1)
        self.assertEqual(played.stdout, "")
        self.assertEqual(played.stderr.count("\n"), 1)
        self.assertIn(missing, played.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: demo_test.py DEMO_SCRIPT GAME ASSET_ROOT")
    DEMO, GAME, ASSETS = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
