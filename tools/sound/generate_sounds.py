#!/usr/bin/env python3
"""Makes every sound of the game into OUT (the asset tree's "sounds" folder):
<lang>/names/<sound name>.mp3 and <lang>/numbers/<n>.mp3 for English and Russian, click_01.mp3
and background_music.mp3.

Incremental: OUT/.manifest.json keeps, for each file, the hash of everything it was made from
(its words, the voice and its settings, the tools' versions and this generator's code); a file is
made again only when that hash changes or the file is gone. Files that no input names any more are
removed. Work runs in a pool of processes, one clip a task.

    generate_sounds.py --out build/assets/sounds [--jobs N]
"""
import argparse
import concurrent.futures
import json
import os
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(HERE))

from soundgen import catalogue, jobs, programs, score  # noqa: E402
from soundgen.progress import Progress  # noqa: E402

MANIFEST = ".manifest.json"


def arguments():
    parser = argparse.ArgumentParser(description="Generates the game's voices, click and music.")
    parser.add_argument("--out", required=True, type=Path, help="the asset tree's sounds folder")
    parser.add_argument("--words", type=Path, default=REPO / "assets/sound/words.tsv")
    parser.add_argument("--lexicon", type=Path, default=REPO / "assets/sound/lexicon.tsv")
    parser.add_argument("--score", type=Path, default=REPO / "assets/sound/music.score")
    parser.add_argument("--catalogue", type=Path, default=REPO / "assets/catalogue.tsv")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    return parser.parse_args()


def loadManifest(out):
    try:
        data = json.loads((out / MANIFEST).read_text(encoding="utf-8"))
        return data if isinstance(data, dict) else {}
    except (OSError, ValueError):
        return {}


def saveManifest(out, manifest):
    partial = out / (MANIFEST + ".part")
    partial.write_text(json.dumps(manifest, indent=1, sort_keys=True, ensure_ascii=False) + "\n",
                       encoding="utf-8")
    os.replace(partial, out / MANIFEST)


def checkCoverage(words, catalogue_path):
    """Every sound name the catalogue uses must have its words, or a picture would be silent."""
    named = {name for kind, name, _ in words if kind == "names"}
    missing = [n for n in catalogue.catalogueSoundNames(catalogue_path) if n not in named]
    if missing:
        raise ValueError(f"sound: words.tsv lacks the catalogue's sound names: {missing}")
    numbers = {name for kind, name, _ in words if kind == "numbers"}
    absent = [n for n in range(1, 30) if str(n) not in numbers]
    if absent:
        raise ValueError(f"sound: words.tsv lacks the numbers {absent}")


def report(manifest, elapsed, made, kept):
    voiced = [e for path, e in manifest.items() if "/" in path and "loudness" in e]
    print(f"sound: {made} made, {kept} up to date in {elapsed:.1f} s")
    if voiced:
        loud = [e["loudness"] for e in voiced]
        quietest = min(voiced, key=lambda e: e["loudness"])
        print(f"sound: {len(voiced)} voice clips, loudness {min(loud):.2f} to {max(loud):.2f} dB "
              f"(spread {max(loud) - min(loud):.2f} dB), "
              f"{min(e['seconds'] for e in voiced):.2f} to {max(e['seconds'] for e in voiced):.2f} s"
              f"{'' if max(loud) - min(loud) < 0.5 else ', quietest ' + quietest.get('text', '')}")


def main():
    args = arguments()
    started = time.monotonic()
    try:
        words = catalogue.readWords(args.words)
        checkCoverage(words, args.catalogue)
        lexicon = catalogue.readLexicon(args.lexicon)
        score_text = args.score.read_text(encoding="utf-8")
        score.parseScore(score_text, args.score.name)  # a broken score fails before any work
        generator = jobs.generatorHash(HERE)
        planned = jobs.plan(words, lexicon, score_text, generator)
    except (OSError, ValueError, programs.ToolError) as error:
        print(error, file=sys.stderr)
        return 1

    out = args.out
    out.mkdir(parents=True, exist_ok=True)
    old = loadManifest(out)
    manifest, stale, orphans = jobs.sortedByFreshness(planned, old, out)
    for path in orphans:
        # Only ever inside the sounds folder, whatever a damaged manifest says.
        target = (out / path).resolve()
        if target.is_relative_to(out.resolve()):
            target.unlink(missing_ok=True)

    try:
        programs.require(sorted({p for job in stale for p in job.programs}))
    except programs.ToolError as error:
        print(error, file=sys.stderr)
        return 1

    if stale:
        print(f"sound: making {len(stale)} of {len(planned)} files with {args.jobs} workers")
    progress = Progress(len(stale))
    failures = []
    # The music takes longest: start it first so it does not finish alone at the end.
    stale.sort(key=lambda j: j.kind != "music")
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        running = {pool.submit(jobs.run, job.kind, job.payload, out / job.path, lexicon): job
                   for job in stale}
        for future in concurrent.futures.as_completed(running):
            job = running[future]
            try:
                seconds, loudness, peak = future.result()
            except Exception as error:  # noqa: BLE001 - one failed clip must not hide the others
                failures.append(f"{job.path}: {error}")
                progress.step(f"{job.path} FAILED")
                continue
            entry = {"hash": job.hash, "seconds": round(seconds, 4), "peak": round(peak, 2)}
            if job.kind == "voice":
                entry["loudness"] = round(loudness, 3)
                entry["text"] = job.payload[1]
            else:
                entry["file_loudness"] = round(loudness, 3)
            manifest[job.path] = entry
            saveManifest(out, manifest)
            progress.step(job.path)
    saveManifest(out, manifest)
    report(manifest, time.monotonic() - started, len(stale) - len(failures),
           len(planned) - len(stale))
    if failures:
        print("sound: failed:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
