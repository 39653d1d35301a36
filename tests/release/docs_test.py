#!/usr/bin/env python3
"""The README and the pages of docs/ say what is true of this tree.

Usage: docs_test.py SOURCE_ROOT BUILD_DIR GAME ASSET_ROOT.

Every page (the README, docs/*.md and the other documents they link to) is checked the same
way: each link leads to a file that is there (or, under build/, to one that its rule makes) and
each #anchor to a heading of its page. On the README and docs/ pages, besides: each repository
path named in code is there, each DOTGAME_ variable is one that the sources read, each build
target exists, and a block of the host's options is the list `--help` prints. What a page says
beyond that stands in CLAIMS, one row per claim with the check that holds it: most run the game
headless (the script example of the host's page, a whole picture traced in each language) and
read the state it writes; a claim that another test of the suite holds names that test, and
this one checks the test is there. A page of docs/ that the README's topic table does not link
fails, so a new page is found.
"""

import functools
import glob
import importlib.util
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = BUILD = GAME = ASSETS = ""

# A link into the build tree names a file that is not checked in; the file that makes it must
# name it. Folder under build/ -> the file holding its rule.
GENERATED = {"build/readme/": "packaging/Install.cmake",
             "build/test-artifacts/play-run/": "tests/play/PlayRunTest.cpp"}
# The folders and files at the top of the tree: a word in code that starts with one of them is a
# path in the tree.
TOP = ("Classes/", "engine/", "desktop/", "web/", "tests/", "tools/", "assets/", "packaging/",
       "android/", "deps/", "docs/", "play.sh", "check.sh", "setup.sh")
# The voices the game speaks: language -> the locale that chooses it, its sound folder.
LANGUAGES = {"English": ("en_GB.UTF-8", "en"), "Russian": ("ru_RU.UTF-8", "ru")}


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as file:
        return file.read()


def pages():
    """The README and docs/*.md: the pages with the full set of checks."""
    return ["README.md"] + sorted(os.path.relpath(path, ROOT)
                                  for path in glob.glob(os.path.join(ROOT, "docs", "*.md")))


def links(page):
    """(target, the path it leads to from the root, its anchor) of every link on the page."""
    for target in re.findall(r"\]\(([^)\s]+)\)", without_code(read(page))):
        if not re.match(r"\w+:", target):
            path, _, anchor = target.partition("#")
            yield target, os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page, anchor


def linked_documents():
    """The other Markdown documents the pages link to: checked for their links only, since their
    paths in code are relative to their own folders."""
    found = {relative for page in pages() for _, relative, _ in links(page) if relative.endswith(".md")}
    return sorted(found - set(pages()))


def without_code(text):
    return re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)


def anchors(text):
    """The anchors a Markdown viewer makes: lower case, punctuation dropped, spaces as hyphens."""
    headings = re.findall(r"^#+ (.*)$", without_code(text), re.M)
    return {re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-") for heading in headings}


def nodes(node, kind):
    if node.get("class") == kind:
        yield node
    for child in node.get("children", []):
        yield from nodes(child, kind)


@functools.cache
def catalogue():
    ran = subprocess.run([GAME, "--list-pictures"], capture_output=True, text=True, timeout=60)
    assert ran.returncode == 0, ran.stderr
    return {entry["value"]: entry for entry in json.loads(ran.stdout)}


class Runs:
    """Headless runs of the game, each made once and shared by the checks that read it."""
    cache = {}

    @classmethod
    def game(cls, scratch, script, locale, state):
        with open(os.path.join(scratch, "script.txt"), "w", encoding="utf-8") as file:
            file.write(script)
        args = ["--headless", "--epoch", "1700000000", "--data-dir", os.path.join(scratch, "data"),
                "--script", "script.txt", "--state", state, "--assets", ASSETS, "--locale", locale]
        ran = subprocess.run([GAME, *args], cwd=scratch, capture_output=True, text=True, timeout=120,
                             env={**os.environ, "SDL_AUDIODRIVER": "dummy"})
        assert ran.returncode == 0, ran.stderr
        with open(os.path.join(scratch, state), encoding="utf-8") as file:
            return json.load(file)

    @classmethod
    def example(cls):
        """The host page's script example, run as its command says, with a fresh data directory."""
        if "example" not in cls.cache:
            text = read("docs/host.md")
            script = re.search(r"```\n(# tap\.txt:.*?)```", text, re.S)
            command = re.search(r"^build/dotgame (.*--script tap\.txt.*)$", text, re.M)
            assert script and command, "no script example or no command for it in docs/host.md"
            args = shlex.split(command.group(1))
            scratch = tempfile.mkdtemp(prefix="dotgame-docs-")
            with open(os.path.join(scratch, "tap.txt"), "w", encoding="utf-8") as file:
                file.write(script.group(1))
            # The page's "$(mktemp -d)" is the fresh data directory.
            args[args.index("--data-dir") + 1] = os.path.join(scratch, "data")
            args += ["--assets", ASSETS, "--locale", "en_GB.UTF-8"]
            ran = subprocess.run([GAME, *args], cwd=scratch, capture_output=True, text=True, timeout=120,
                                 env={**os.environ, "SDL_AUDIODRIVER": "dummy"})
            assert ran.returncode == 0, ran.stderr
            with open(os.path.join(scratch, "end.json"), encoding="utf-8") as file:
                cls.cache["example"] = (script.group(1), json.load(file))
            shutil.rmtree(scratch, True)
        return cls.cache["example"]

    @classmethod
    def traced(cls, locale):
        """The first picture traced to the end and 3 s of its reveal, in the given locale."""
        if locale not in cls.cache:
            _, state = cls.example()
            page = next(page for page in nodes(state["scene"], "GameScreen") if page["active"])
            height = state["metrics"]["frameSize"][1]
            dots = sorted(nodes(page, "TrazelPoint"), key=lambda dot: dot["number"])
            pixels = [(dot["worldPosition"][0], height - dot["worldPosition"][1]) for dot in dots]
            time = 3.5
            lines = [f"{time:.2f} down {pixels[0][0]} {pixels[0][1]}"]
            # One move to each next dot marks it; the move back to dot 1 completes the picture.
            for x, y in pixels[1:] + pixels[:1]:
                time += 0.1
                lines.append(f"{time:.2f} move {x} {y}")
            lines += [f"{time + 0.1:.2f} up {pixels[0][0]} {pixels[0][1]}",
                      f"{time + 3.1:.2f} state traced.json", f"{time + 3.2:.2f} quit"]
            scratch = tempfile.mkdtemp(prefix="dotgame-docs-")
            cls.cache[locale] = cls.game(scratch, "\n".join(lines) + "\n", locale, "traced.json")
            shutil.rmtree(scratch, True)
        return cls.cache[locale]


@functools.cache
def ctest_names():
    ran = subprocess.run(["ctest", "--test-dir", BUILD, "-N"], capture_output=True, text=True, timeout=120)
    return set(re.findall(r"Test\s+#\d+: (\S+)", ran.stdout))


def covered_by(*tests):
    """A claim that other tests of the suite hold: they must be there."""
    def check(case, match):
        names = ctest_names()
        for test in tests:
            case.assertTrue(any(name == test or name.startswith(test + ".") for name in names),
                            f"'{match.group(0)}' is held by the test {test}, which ctest does not list")
    return check


# The claims, page by page -------------------------------------------------------------------

def pictures_and_backgrounds(case, match):
    pictures, backgrounds = int(match.group(1)), int(match.group(2))
    _, state = Runs.example()
    page = next(page for page in nodes(state["scene"], "GameScreen") if page["active"])
    # The deck holds what is still to be dealt: with the picture on the page, the whole deck.
    deck = {int(value) for value in state["store"]["key_shuffle_array"].split(",")} | {page["picture"]}
    case.assertEqual(len(deck), pictures, "the deck's pictures")
    entries = catalogue()
    case.assertEqual(len({entries[value]["background"] for value in deck}), backgrounds,
                     "the backgrounds of the deck's pictures")


def traced_picture_is_revealed_and_named(case, match):
    """Traced in order, the outline closed: the picture fades in and its name is spoken."""
    for language, (locale, folder) in LANGUAGES.items():
        state = Runs.traced(locale)
        pictures = list(nodes(state["scene"], "MainImage"))
        case.assertEqual(len(pictures), 1)
        picture = pictures[0]
        case.assertEqual((picture["opacity"], picture["visible"]), (255, True), f"{language}: not faded in")
        case.assertEqual(list(nodes(state["scene"], "TrazelPoint")), [], f"{language}: the dots stay")
        spoken = [entry["file"] for entry in state["audio"]["journal"] if entry["operation"] == "playEffect"]
        case.assertIn(f"sounds/{folder}/names/{picture['soundName']}.mp3", spoken,
                      f"{language}: the picture's name is not spoken")


def languages(case, match):
    case.assertEqual(sorted(match.groups()), sorted(LANGUAGES))
    traced_picture_is_revealed_and_named(case, match)


def pictures_are_made_not_kept(case, match):
    """The pictures are made into build/readme/, which git ignores, by ./check.sh's target."""
    case.assertTrue({"build/", "/build/", "build*/", "/build*/"} & set(read(".gitignore").split()),
                    "git does not ignore build/")
    case.assertIn("--target readme-pictures", read("check.sh"))


def web_address(case, match):
    port = re.search(r"DOTGAME_WEB_PORT:-(\d+)", read("play.sh"))
    case.assertIsNotNone(port, "play.sh names no default port")
    case.assertEqual(match.group(1), port.group(1), "the port ./play.sh --web serves on")
    case.assertIn("node web/serve.mjs", read("play.sh"))
    case.assertIn("listen(port, '127.0.0.1'", read("web/serve.mjs"), "the server does not answer on 127.0.0.1 only")


def play_sh(case, match):
    """./play.sh builds build/ and starts the game in it; without a display, the headless demo.
    Its --help answers at once, without setting up or building, and says the same."""
    script = read("play.sh")
    build, start = script.index("cmake --build build\n"), script.index('exec build/dotgame "$@"')
    demo = re.search(r'if \[ -z "\$\{DISPLAY:-\}\$\{WAYLAND_DISPLAY:-\}" \].*\n.*\n\s*exec python3 packaging/demo\.py', script)
    case.assertIsNotNone(demo, "play.sh does not play the demo when there is no display")
    case.assertLess(build, demo.start())
    case.assertLess(demo.start(), start)
    ran = subprocess.run([os.path.join(ROOT, "play.sh"), "--help"], capture_output=True, text=True,
                         timeout=60)
    case.assertEqual(ran.returncode, 0, ran.stderr)
    for words in ("builds the game", "starts it in a window", "headless demo"):
        case.assertIn(words, ran.stdout)


def check_sh_tests_every_tree(case, match):
    """./check.sh runs ctest in every tree it configures, then the web version's tests; CI runs it."""
    script = read("check.sh")
    case.assertIn("set -euo pipefail", script, "a failing step would not stop ./check.sh")
    trees = re.findall(r"cmake -S \. -B (\S+)", script)
    case.assertNotEqual(trees, [])
    for tree in trees:
        case.assertRegex(script, rf"ctest --test-dir {re.escape(tree)}\b")
    case.assertIn("web/check.sh", script)
    case.assertIn("set -euo pipefail", read("web/check.sh"), "a failing web step would not stop ./check.sh")
    case.assertIn("./check.sh", read(".ci/run"))


def both_set_up_first(case, match):
    case.assertIn("fresh Debian 12 machine", read("setup.sh"))
    for script in ("play.sh", "check.sh"):
        text = read(script)
        case.assertIn("./setup.sh", text)
        case.assertLess(text.index("./setup.sh"), text.index("cmake -S"), f"{script} builds before it sets up")


def licence(case, match):
    case.assertTrue(read("LICENSE").startswith("MIT License"))


def the_example(case, match):
    """The script taps dot 1 of the picture the page says is dealt first."""
    name, value = match.group(1), int(match.group(2))
    case.assertEqual(catalogue()[value]["name"].lower(), name.lower(),
                     f"picture {value} of the catalogue is not the page's {name}")
    script, state = Runs.example()
    taps = {(int(x), int(y)) for verb, x, y in re.findall(r"^[\d.]+ (down|up) (\d+) (\d+)$", script, re.M)}
    case.assertEqual(len(taps), 1, f"the example should tap one pixel: {taps}")
    (tap_x, tap_y), = taps
    pages = [page for page in nodes(state["scene"], "GameScreen") if page["active"]]
    case.assertEqual(len(pages), 1, "not one active page")
    case.assertEqual(pages[0]["picture"], value,
                     f"the example deals picture {pages[0]['picture']}, the page says {name} ({value})")
    dots = {dot["number"]: dot for dot in nodes(pages[0], "TrazelPoint")}
    # Scene points are window pixels at this size; the window's y runs down.
    metrics = state["metrics"]
    case.assertEqual(metrics["visibleSize"], metrics["frameSize"])
    x, y = dots[1]["worldPosition"]
    dot_pixel = (x, metrics["frameSize"][1] - y)
    case.assertLessEqual(max(abs(tap_x - dot_pixel[0]), abs(tap_y - dot_pixel[1])), 0.5,
                         f"the page taps ({tap_x}, {tap_y}), dot 1 lies at {dot_pixel}")
    case.assertEqual([n for n, dot in dots.items() if dot["marked"]], [1])


def state_fields(case, match):
    """Every field the list names is in a state the game writes (before and after a reveal)."""
    listed = set(re.findall(r"`([A-Za-z]+)`", match.group(0)))
    keys = set()

    def collect(value):
        if isinstance(value, dict):
            keys.update(value)
            for item in value.values():
                collect(item)
        elif isinstance(value, list):
            for item in value:
                collect(item)
    collect(Runs.example()[1])
    collect(Runs.traced("en_GB.UTF-8"))
    case.assertEqual(sorted(listed - keys), [], "fields the page lists that no state has")


def layer_order(case, match):
    spec = importlib.util.spec_from_file_location("layers", os.path.join(ROOT, "tests", "engine", "layers.py"))
    layers = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(layers)
    case.assertEqual(re.findall(r"`([\w/]+)`", match.group(0)),
                     [folder for place in layers.LAYERS for folder in place])


def engine_folders(case, match):
    for folder in re.findall(r"`(?:engine/)?(\w+)`", match.group(1)):
        case.assertTrue(os.path.isdir(os.path.join(ROOT, "engine", folder)), f"engine/{folder}")


def game_classes(case, match):
    for name in re.findall(r"`([A-Z]\w+)`", match.group(1)):
        case.assertTrue(os.path.isfile(os.path.join(ROOT, "Classes", name + ".h")), f"Classes/{name}.h")


# page -> (what it says, as a pattern; the check that holds it)
CLAIMS = {
    "README.md": [
        (r"(\d+) pictures on (\d+) themed backgrounds", pictures_and_backgrounds),
        (r"the game speaks (English) and (Russian)", languages),
        (r"when the outline is closed, the finished colour picture fades in and its name is spoken",
         traced_picture_is_revealed_and_named),
        (r"The pictures are not checked in: `\./check\.sh` makes them", pictures_are_made_not_kept),
        (r"`\./play\.sh` builds the game and opens it in a window", play_sh),
        (r"the mouse is the finger, Escape the back key",
         covered_by("SdlWindowTest.TurnsTheMouseAndKeysIntoOneFingerAndTheBackKey")),
        (r"Without a display it plays a short headless demo and prints where its screenshots are",
         lambda case, match: (play_sh(case, match), covered_by("release_demo")(case, match))),
        (r"serves it on http://127\.0\.0\.1:(\d+)/", web_address),
        (r"`\(cd build && cpack -G DEB\)`.*makes a Debian package of it; installed, the game is `dotgame`"
         r" in the desktop's menu and in a terminal", covered_by("release_package")),
        (r"builds everything and runs every test", check_sh_tests_every_tree),
        (r"`\./check\.sh` fails unless every test passes; CI\s+runs it", check_sh_tests_every_tree),
        (r"Both set up a fresh Debian 12 machine first", both_set_up_first),
        (r"under the MIT licence", licence),
        (r"the art, the font, the\s+voices and the soundfont keep their own", covered_by("release_package")),
    ],
    "docs/host.md": [
        (r"the first picture is always the (\w+)\s+\(picture (\d+)\)", the_example),
    ],
    "docs/state.md": [
        (r"writes one JSON object:\n\n(?:- .*\n(?:  .*\n)*)+", state_fields),
        (r"The journals in it keep their newest entries only", covered_by("JournalLimits")),
    ],
    "docs/web.md": [
        (r"serves it on http://127\.0\.0\.1:(\d+)/", web_address),
    ],
    "docs/architecture.md": [
        (r"lowest first: [^.]*`app`", layer_order),
        (r"\| engine core \| (.*?) \|", engine_folders),
        (r"\| services \| (.*?) \|", engine_folders),
        (r"\| game \| `Classes/`, `android/` \| (.*?) \|", game_classes),
        (r"`tests/engine/layers\.py` holds this order", covered_by("EngineLayers")),
    ],
}


class Pages(unittest.TestCase):
    def test_links_lead_to_files_and_headings_that_are_there(self):
        for page in pages() + linked_documents():
            for target, relative, anchor in links(page):
                with self.subTest(page=page, link=target):
                    made = next((folder for folder in GENERATED if relative.startswith(folder)), None)
                    if made:
                        stem = os.path.splitext(os.path.basename(relative))[0]
                        self.assertIn(stem, read(GENERATED[made]),
                                      f"{GENERATED[made]} does not make {relative}")
                    else:
                        self.assertTrue(os.path.exists(os.path.join(ROOT, relative)), f"{relative} is not there")
                    if anchor:
                        self.assertTrue(anchor in anchors(read(relative)), f"no heading '{anchor}' in {relative}")

    def test_paths_variables_and_targets_the_pages_name_are_there(self):
        sources = []
        for directory, folders, files in os.walk(ROOT):
            folders[:] = [f for f in folders if not f.startswith((".", "build")) and f != "node_modules"]
            sources += [os.path.join(directory, f) for f in files
                        if f.endswith((".sh", ".py", ".cpp", ".h", ".cmake", ".txt", ".mjs", ".js", ".in"))]
        read_text = ""
        for path in sources:
            with open(path, encoding="utf-8", errors="replace") as file:
                read_text += file.read()
        with open(os.path.join(BUILD, "build.ninja"), encoding="utf-8") as file:
            ninja = file.read()
        for page in pages():
            text = read(page)
            for word in re.findall(r"`([^`\s]+)`", text):
                if word.startswith(TOP) and not re.search(r"[<>*$…?]", word):
                    with self.subTest(page=page, path=word):
                        self.assertTrue(os.path.exists(os.path.join(ROOT, word)), f"{word} is not there")
            for variable in set(re.findall(r"\b(DOTGAME_[A-Z0-9_]+)", text)):
                with self.subTest(page=page, variable=variable):
                    self.assertTrue(variable in read_text, f"no source reads {variable}")
            for target in set(re.findall(r"--target ([\w-]+)", text)):
                with self.subTest(page=page, target=target):
                    self.assertTrue(f"\nbuild {target}: phony" in ninja, f"the build has no target {target}")

    def test_an_options_block_is_the_list_the_help_prints(self):
        ran = subprocess.run([GAME, "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        options = lambda lines: [line for line in lines.splitlines() if line.startswith("  -")]
        blocks = [(page, block) for page in pages()
                  for block in re.findall(r"^```\n(dotgame \[OPTION\]\.\.\.\n.*?)```", read(page), re.S | re.M)]
        self.assertEqual([page for page, _ in blocks], ["docs/host.md"], "the pages with the options block")
        for page, block in blocks:
            self.assertEqual(options(block), options(ran.stdout), page)

    def test_the_readme_links_every_page_of_docs_and_the_other_guides(self):
        readme = read("README.md")
        table = readme[readme.index("## Where each topic lives"):]
        guides = ["BENCHMARKS.md", "tools/README.md", "tools/sound/README.md", "tests/play/README.md",
                  "packaging/README.md"]
        for page in pages()[1:] + guides:
            with self.subTest(page=page):
                self.assertIn(f"]({page})", table)

    def test_each_claim(self):
        for page, claims in CLAIMS.items():
            text = read(page)
            for pattern, check in claims:
                with self.subTest(page=page, claim=pattern):
                    match = re.search(pattern, text)
                    self.assertIsNotNone(match, f"{page} no longer says /{pattern}/: mend the claim's row")
                    check(self, match)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: docs_test.py SOURCE_ROOT BUILD_DIR GAME ASSET_ROOT")
    ROOT, BUILD, GAME, ASSETS = (os.path.abspath(arg) for arg in sys.argv[1:5])
    del sys.argv[1:5]
    unittest.main(verbosity=2)
