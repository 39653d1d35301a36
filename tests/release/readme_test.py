#!/usr/bin/env python3
"""The README says what the game does: its script example taps dot 1 of the picture it says is
dealt first, its list of the host's options is the one `--help` prints, and its links into
BENCHMARKS.md lead to sections that are there.

Usage: readme_test.py README GAME ASSET_ROOT. Takes the script (the block that starts
"# tap.txt"), the command that runs it and the picture it deals ("the first picture is always
the NAME (picture VALUE)") from the README, runs them with a fresh data directory and reads the
picture and its dots from the state at the end. A change of the deck's shuffle, of the clock
that seeds it or of the picture's dots makes the README wrong, and this test says so: the
picture dealt must be the one named, and the tapped pixel dot 1's position.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "catalogue"))
import picture_catalogue  # noqa: E402

README = GAME = ASSETS = ""


def nodes(node, kind):
    if node.get("class") == kind:
        yield node
    for child in node.get("children", []):
        yield from nodes(child, kind)


def catalogue_words(readme):
    """Picture value -> word, from the catalogue beside the README."""
    path = os.path.join(os.path.dirname(readme), "assets", "catalogue.tsv")
    return {p.value: p.word for p in picture_catalogue.read(path)}


class ReadmeExample(unittest.TestCase):
    def test_the_script_example_taps_dot_one_of_the_picture_it_names(self):
        with open(README, encoding="utf-8") as file:
            text = file.read()
        script = re.search(r"```\n(# tap\.txt:.*?)```", text, re.S)
        command = re.search(r"^build/dotgame (.*--script tap\.txt.*)$", text, re.M)
        named = re.search(r"the first picture is always the (\w+)\s+\(picture (\d+)\)", text)
        self.assertIsNotNone(script, "no script example in the README")
        self.assertIsNotNone(command, "no command for the script example in the README")
        self.assertIsNotNone(named, "the README does not say which picture the example deals")
        name, value = named.group(1), int(named.group(2))
        self.assertEqual(catalogue_words(README).get(value, "").lower(), name.lower(),
                         f"picture {value} of the catalogue is not the README's {name}")
        taps = {(int(x), int(y)) for verb, x, y in re.findall(r"^[\d.]+ (down|up) (\d+) (\d+)$",
                                                              script.group(1), re.M)}
        self.assertEqual(len(taps), 1, f"the example should tap one pixel: {taps}")
        (tap_x, tap_y), = taps

        args = shlex.split(command.group(1))
        scratch = tempfile.mkdtemp(prefix="dotgame-readme-")
        self.addCleanup(shutil.rmtree, scratch, True)
        with open(os.path.join(scratch, "tap.txt"), "w", encoding="utf-8") as file:
            file.write(script.group(1))
        # The README's "$(mktemp -d)" is the fresh data directory.
        args[args.index("--data-dir") + 1] = os.path.join(scratch, "data")
        args += ["--assets", ASSETS, "--locale", "en_GB.UTF-8"]
        ran = subprocess.run([GAME, *args], cwd=scratch, capture_output=True, text=True, timeout=120,
                             env={**os.environ, "SDL_AUDIODRIVER": "dummy"})
        self.assertEqual(ran.returncode, 0, ran.stderr)
        with open(os.path.join(scratch, "end.json"), encoding="utf-8") as file:
            state = json.load(file)

        pages = [page for page in nodes(state["scene"], "GameScreen") if page["active"]]
        self.assertEqual(len(pages), 1, "not one active page")
        self.assertEqual(pages[0]["picture"], value, f"the example deals picture {pages[0]['picture']}, "
                         f"the README says {name} ({value})")
        dots = {dot["number"]: dot for dot in nodes(pages[0], "TrazelPoint")}
        # Scene points are window pixels at this size; the window's y runs down.
        metrics = state["metrics"]
        self.assertEqual(metrics["visibleSize"], metrics["frameSize"])
        x, y = dots[1]["worldPosition"]
        dot_pixel = (x, metrics["frameSize"][1] - y)
        self.assertLessEqual(max(abs(tap_x - dot_pixel[0]), abs(tap_y - dot_pixel[1])), 0.5,
                             f"the README taps ({tap_x}, {tap_y}), dot 1 lies at {dot_pixel}")
        self.assertEqual([n for n, dot in dots.items() if dot["marked"]], [1])

    def test_the_options_are_those_the_help_lists(self):
        with open(README, encoding="utf-8") as file:
            text = file.read()
        block = re.search(r"^## The host's options\n\n```\n(.*?)```", text, re.S | re.M)
        self.assertIsNotNone(block, "no options block in the README")
        ran = subprocess.run([GAME, "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        options = lambda lines: [line for line in lines.splitlines() if line.startswith("  -")]
        self.assertEqual(options(block.group(1)), options(ran.stdout))

    def test_links_into_the_benchmarks_lead_to_their_sections(self):
        with open(README, encoding="utf-8") as file:
            text = file.read()
        with open(os.path.join(os.path.dirname(README), "BENCHMARKS.md"), encoding="utf-8") as file:
            headings = re.findall(r"^#+ (.*)$", file.read(), re.M)
        # The anchors a Markdown viewer makes: lower case, punctuation dropped, spaces as hyphens.
        anchors = {re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-") for heading in headings}
        links = re.findall(r"BENCHMARKS\.md#([^)\s]+)", text)
        self.assertNotEqual(links, [], "the README links to no section of BENCHMARKS.md")
        self.assertEqual([link for link in links if link not in anchors], [])


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: readme_test.py README GAME ASSET_ROOT")
    README, GAME, ASSETS = (os.path.abspath(arg) for arg in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main(verbosity=2)
