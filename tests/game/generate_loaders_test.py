#!/usr/bin/env python3
"""The loader generator refuses a broken dot list or catalogue with one line naming the fault.

Each case copies the tool, catalogue.tsv and dots.json into a scratch tree (the tool finds its
data beside itself), spoils one entry and runs the tool there, so the repository's own sources
are never written. A refused list must give exit status 1, that one line on stderr and no
traceback, and must leave no generated source behind.
"""

import json
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOTS = json.loads((ROOT / "assets" / "pictures" / "dots.json").read_text(encoding="utf-8"))


def with_dot(dots, number, point):
    """The list with dot `number` (from 1) replaced."""
    return dots[:number - 1] + [point] + dots[number:]


ANCHOR = DOTS["Anchor"]  # 15 dots
# 10,000 distinct dots inside the grid: only their count is wrong.
TEN_THOUSAND = [[k % 250 / 10, k // 250 / 10] for k in range(10000)]

# (case, picture, the list it is given, what the line must say)
SPOILT_LISTS = [
    ("empty list", "Anchor", [], "has an empty list of dots"),
    ("null", "Anchor", None, "has null instead of a list of [x, y] dots"),
    ("object instead of the list", "Anchor", {"x": 1, "y": 2}, "has an object instead of a list"),
    ("number instead of the list", "Anchor", 15, "has a number instead of a list"),
    ("empty list of the picture that shares the whale's drawing", "Lake", [], "has an empty list of dots"),
    ("null coordinate", "Anchor", with_dot(ANCHOR, 3, [None, 2]),
     "dot 3 has a coordinate that is not a number: [null, 2]"),
    ("string coordinate", "Anchor", with_dot(ANCHOR, 3, ["4", 2]), "dot 3 has a coordinate that is not a number"),
    ("true as a coordinate", "Anchor", with_dot(ANCHOR, 3, [True, 2]), "dot 3 has a coordinate that is not a number"),
    ("three values", "Anchor", with_dot(ANCHOR, 3, [4, 2, 1]), "dot 3 is [4, 2, 1], not an [x, y] pair"),
    ("one value", "Anchor", with_dot(ANCHOR, 3, [4]), "dot 3 is [4], not an [x, y] pair"),
    ("object instead of a dot", "Anchor", with_dot(ANCHOR, 3, {"x": 4, "y": 2}), "dot 3 is {"),
    ("number instead of a dot", "Anchor", with_dot(ANCHOR, 3, 4), "dot 3 is 4, not an [x, y] pair"),
    ("NaN", "Anchor", with_dot(ANCHOR, 3, [math.nan, 2]), "dot 3 has a coordinate that is not a finite number"),
    ("infinity", "Anchor", with_dot(ANCHOR, 3, [4, math.inf]), "dot 3 has a coordinate that is not a finite number"),
    ("1e300", "Anchor", with_dot(ANCHOR, 3, [1e300, 2]), "dot 3 lies outside the 25 x 15 grid"),
    ("integer too big for a float", "Anchor", with_dot(ANCHOR, 3, [10 ** 400, 2]), "dot 3 lies outside the 25 x 15 grid"),
    ("negative", "Anchor", with_dot(ANCHOR, 3, [-1, 2]), "dot 3 lies outside the 25 x 15 grid: [-1, 2]"),
    ("past the right edge", "Anchor", with_dot(ANCHOR, 3, [25.5, 2]), "dot 3 lies outside the 25 x 15 grid"),
    ("duplicate", "Anchor", with_dot(ANCHOR, 3, ANCHOR[0]), "dots 1 and 3 are both at"),
    ("duplicate after rounding to a tenth", "Anchor", with_dot(ANCHOR, 3, [ANCHOR[0][0] + 0.01, ANCHOR[0][1]]),
     "dots 1 and 3 are both at"),
    ("10,000 dots", "Anchor", TEN_THOUSAND, "has 10000 dots, catalogue.tsv says 15"),
    ("one dot short", "Anchor", ANCHOR[:-1], "has 14 dots, catalogue.tsv says 15"),
]

ANCHOR_TEXT = '"Anchor": ' + json.dumps(ANCHOR)
# (case, the whole file, what the line must say after "dots.json: ")
SPOILT_FILES = [
    ("a list instead of the object", "[]", "holds a list instead of an object"),
    ("null instead of the object", "null", "holds null instead of an object"),
    ("not JSON", "{" + ANCHOR_TEXT, "not JSON: "),
    ("a misspelt picture", json.dumps({**DOTS, "Ancor": ANCHOR}), "Ancor is not a picture of catalogue.tsv"),
    ("a picture listed twice", "{" + ANCHOR_TEXT + ", " + json.dumps(DOTS)[1:], "Anchor is listed twice"),
    # The lake has no list of its own and borrows the whale's: the fault is the whale's.
    ("the whale's list spoilt, the lake borrowing it",
     json.dumps({**{word: dots for word, dots in DOTS.items() if word != "Lake"},
                 "Whale": with_dot(DOTS["Whale"], 4, [None, 1])}),
     "Whale dot 4 has a coordinate that is not a number"),
]


CATALOGUE = (ROOT / "assets" / "catalogue.tsv").read_text(encoding="utf-8")


def with_row(value, row):
    """The catalogue with the row of `value` replaced (None leaves it out)."""
    lines = [line for line in CATALOGUE.splitlines() if not line.startswith(f"{value}\t")]
    if row is not None:
        lines.append(row)
    return "\n".join(lines) + "\n"


# (case, the whole catalogue, what the line must say after "catalogue.tsv: ")
SPOILT_CATALOGUES = [
    ("a value missing", with_row(24, None), "the values must be 0 .. 133, each once"),
    ("a place given twice", with_row(24, "24\tCactus2\t\t\t\t\t\t4\t2\tCactus"),
     "the places of group 4 must be 1 .. 33, each once"),
    ("a group that is not one of the four", with_row(24, "24\tCactus2\t\t\t\t\t\t5\t1\tCactus"),
     "Cactus2 is in group 5"),
    ("building a picture that is not there", with_row(24, "24\tCactus2\t\t\t\t\t\t4\t3\tCactis"),
     "Cactus2 builds Cactis, which is not a picture of its own"),
    ("building one and having files too",
     with_row(24, "24\tCactus2\titem_field\t\t\t\t\t4\t3\tCactus"), "takes its files, sound and dots from it"),
    ("a word twice", with_row(24, "24\tCactus\t\t\t\t\t\t4\t3\tCactus"), "Cactus appears twice"),
    ("a dot count that is not a number",
     CATALOGUE.replace("item_air/item_airplane.png\tairplane\t20", "item_air/item_airplane.png\tairplane\ttwenty"),
     "is not a number"),
]


class SpoiltDotLists(unittest.TestCase):
    def run_tool(self, dots_text, catalogue_text=CATALOGUE):
        scratch = pathlib.Path(tempfile.mkdtemp(prefix="dotgame-loaders-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        (scratch / "tools" / "catalogue").mkdir(parents=True)
        (scratch / "assets" / "pictures").mkdir(parents=True)
        (scratch / "Classes").mkdir()
        for tool in ("generate_loaders.py", "picture_catalogue.py"):
            shutil.copy(ROOT / "tools" / "catalogue" / tool, scratch / "tools" / "catalogue")
        (scratch / "assets" / "catalogue.tsv").write_text(catalogue_text, encoding="utf-8")
        (scratch / "assets" / "pictures" / "dots.json").write_text(dots_text, encoding="utf-8")
        ran = subprocess.run([sys.executable, str(scratch / "tools" / "catalogue" / "generate_loaders.py")],
                             capture_output=True, text=True, timeout=60)
        return ran, sorted(path.name for path in (scratch / "Classes").iterdir())

    def assert_refused(self, dots_text, line_start, fault, catalogue_text=CATALOGUE):
        ran, written = self.run_tool(dots_text, catalogue_text)
        self.assertNotIn("Traceback", ran.stderr)
        lines = ran.stderr.splitlines()
        self.assertEqual(len(lines), 1, ran.stderr)
        self.assertTrue(lines[0].startswith(line_start), lines[0])
        self.assertIn(fault, lines[0])
        self.assertEqual(ran.returncode, 1)
        self.assertEqual(written, [])

    def test_a_spoilt_list_is_refused_naming_its_picture(self):
        for case, picture, dots, fault in SPOILT_LISTS:
            with self.subTest(case):
                self.assert_refused(json.dumps({**DOTS, picture: dots}), f"dots.json: {picture} ", fault)

    def test_a_spoilt_file_is_refused_in_one_line(self):
        for case, text, fault in SPOILT_FILES:
            with self.subTest(case):
                self.assert_refused(text, "dots.json: ", fault)

    def test_a_spoilt_catalogue_is_refused_in_one_line(self):
        for case, text, fault in SPOILT_CATALOGUES:
            with self.subTest(case):
                self.assert_refused(json.dumps(DOTS), "catalogue.tsv: ", fault, text)

    def test_the_committed_lists_and_a_missing_one_are_accepted(self):
        # The scratch tree itself is sound: the committed data generates the three sources.
        ran, written = self.run_tool(json.dumps(DOTS))
        self.assertEqual((ran.returncode, ran.stderr), (0, ""))
        self.assertEqual(written, ["GameSlideCatalogue.cpp", "GameSlideCatalogue.inc", "GameSlideLoaders.inc"])
        # A picture not traced yet keeps the game playable on placeholder dots, and says so.
        untraced = {word: dots for word, dots in DOTS.items() if word != "Anchor"}
        ran, written = self.run_tool(json.dumps(untraced))
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertEqual(ran.stderr, "1 pictures have placeholder dots: Anchor\n")
        self.assertEqual(len(written), 3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
