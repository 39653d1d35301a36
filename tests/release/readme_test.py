#!/usr/bin/env python3
"""The README says what the game does: its script example taps dot 1 of the first picture, its
list of the host's options is the one `--help` prints, and its links into BENCHMARKS.md lead to
sections that are there.

Usage: readme_test.py README GAME ASSET_ROOT. Takes the script (the block that starts
"# tap.txt") and the command that runs it from the README, runs them with a fresh data
directory and reads the dots from the state at the end. A change of the deck's shuffle or of
the first picture's dots makes the README's pixels wrong, and this test says so.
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

README = GAME = ASSETS = ""


def dots(node):
    if node.get("class") == "TrazelPoint":
        yield node
    for child in node.get("children", []):
        yield from dots(child)


class ReadmeExample(unittest.TestCase):
    def test_the_script_example_taps_dot_one(self):
        with open(README, encoding="utf-8") as file:
            text = file.read()
        script = re.search(r"```\n(# tap\.txt:.*?)```", text, re.S)
        command = re.search(r"^build/dotgame (.*--script tap\.txt.*)$", text, re.M)
        self.assertIsNotNone(script, "no script example in the README")
        self.assertIsNotNone(command, "no command for the script example in the README")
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
        marked = {dot["number"]: dot["marked"] for dot in dots(state["scene"])}
        self.assertTrue(marked.get(1), f"dot 1 not marked: {marked}")
        self.assertEqual([n for n, m in marked.items() if m and n != 1], [])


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
