#!/usr/bin/env python3
"""Writes the package's copyright file (Debian's machine-readable format) from its template.

The template holds every stanza but the emoji sets'; those are made here from the picture data,
so that each installed picture is named under the licence of the set it is drawn from, whatever
the art review changes: assets/pictures/art-sources.tsv gives each picture's source
("set:icon", several for a composed picture, "draw" for our own drawing), assets/catalogue.tsv
its installed file, tools/art/package.json the sets' pinned versions.

  copyright.py --source DIR --template FILE --maintainer 'Name <address>' --out FILE
Standard library only.
"""
import argparse
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools" / "catalogue"))
import picture_catalogue  # noqa: E402  (the one reader of the picture data)

# What each emoji set's stanza says; the npm package is pinned in tools/art/package.json.
SETS = {
    "fluent-emoji-flat": {
        "package": "@iconify-json/fluent-emoji-flat",
        "copyright": "Microsoft Corporation",
        "license": "MIT",
        "comment": "Rendered from Fluent Emoji Flat (the npm package {package} {version}):\n"
                   "trimmed and scaled; a few are cropped or composed of several icons, as\n"
                   "CREDITS.md says.",
    },
    "noto": {
        "package": "@iconify-json/noto",
        "copyright": "Google Inc.",
        "license": "Apache-2.0",
        "comment": "Rendered from Noto Emoji (the npm package {package} {version}),\n"
                   "unchanged apart from trimming and scaling.",
    },
}
DATA = "share/dotgame/medium"


def sets_of(source):
    return tuple(sorted({token.split(":", 1)[0] for token in source.split() if ":" in token}))


def stanzas(source_dir):
    versions = json.loads((source_dir / "tools/art/package.json").read_text(encoding="utf-8"))["dependencies"]
    files = {p.word: p.picture for p in picture_catalogue.read(source_dir / "assets/catalogue.tsv") if p.own}
    by_sets = {}
    for word, source in picture_catalogue.art_sources(source_dir / "assets/pictures/art-sources.tsv").items():
        used = sets_of(source)
        if not used or word not in files:
            continue  # our own drawing (under "Files: *"), or a file another picture makes
        unknown = [name for name in used if name not in SETS]
        if unknown:
            sys.exit(f"copyright.py: {word} is drawn from {', '.join(unknown)}, which has no stanza here")
        by_sets.setdefault(used, set()).add(f"{DATA}/{files[word]}")
    out = []
    for used, paths in sorted(by_sets.items()):
        info = [SETS[name] for name in used]
        comments = [i["comment"].format(package=i["package"], version=versions[i["package"]]) for i in info]
        out.append("Files: " + "\n ".join(sorted(paths)))
        out.append("Copyright: " + "\n ".join(i["copyright"] for i in info))
        out.append("License: " + " and ".join(i["license"] for i in info))
        out.append("Comment: " + "\n ".join("\n".join(comments).splitlines()))
        out.append("")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=pathlib.Path, required=True, help="the repository")
    parser.add_argument("--template", type=pathlib.Path, required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    text = args.template.read_text(encoding="utf-8")
    text = text.replace("@MAINTAINER@", args.maintainer).replace("@EMOJI_STANZAS@\n", stanzas(args.source))
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
