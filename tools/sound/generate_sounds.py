#!/usr/bin/env python3
"""Makes every sound of the game into OUT (the asset tree's "sounds" folder):
<lang>/names/<sound name>.mp3 and <lang>/numbers/<n>.mp3 for English and Russian, click_01.mp3
and background_music.mp3.

Incremental: OUT/.manifest.json keeps, for each file, the hash of everything it was made from
(its words, the voice and its settings, the tools' versions and this generator's code); a file is
made again only when that hash changes or the file is gone. Files that no input names any more are
removed. Work runs in a pool of processes, one clip a task. Finished files also go to a cache
shared by all build trees of the machine (with a lock, so one generator runs at a time and the
others copy what it made).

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
from soundgen.cache import SoundCache, defaultDirectory  # noqa: E402
from soundgen.progress import Progress  # noqa: E402

MANIFEST = ".manifest.json"


def arguments():
    parser = argparse.ArgumentParser(description="Generates the game's voices, click and music.")
    parser.add_argument("--out", required=True, type=Path, help="the asset tree's sounds folder")
    parser.add_argument("--words", type=Path, default=REPO / "assets/sound/words.tsv")
    parser.add_argument("--lexicon", type=Path, default=REPO / "assets/sound/lexicon.tsv")
    parser.add_argument("--score", type=Path, default=REPO / "assets/sound/music.score")
    parser.add_argument("--catalogue", type=Path, default=REPO / "assets/catalogue.tsv")
    parser.add_argument("--jobs", type=int, default=defaultWorkers(),
                        help="worker processes (default: the cores, fewer when memory is short)")
    parser.add_argument("--cache", type=Path, default=defaultDirectory(),
                        help="finished sounds shared by every build tree (default: %(default)s)")
    parser.add_argument("--no-cache", action="store_true", help="make everything here, alone")
    return parser.parse_args()


# What one worker may need at its peak: the Russian voice's synthesiser holds ~450 MB.
WORKER_BYTES = 600 * 1024 * 1024


def defaultWorkers():
    # The cores this process may use (taskset, a container), not every core of the machine.
    if hasattr(os, "sched_getaffinity"):
        workers = len(os.sched_getaffinity(0))
    else:
        workers = os.cpu_count() or 2
    try:
        with open("/proc/meminfo", encoding="ascii") as meminfo:
            for line in meminfo:
                if line.startswith("MemAvailable:"):
                    workers = min(workers, int(line.split()[1]) * 1024 // WORKER_BYTES)
    except (OSError, ValueError):
        pass
    return max(1, workers)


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
    """The closing lines: what was done, and how evenly loud and how long the voices are."""
    print(f"sound: {made} made, {kept} up to date in {elapsed:.1f} s")
    voiced = sorted(((e["loudness"], path) for path, e in manifest.items() if "loudness" in e))
    if voiced:
        seconds = [manifest[path]["seconds"] for _, path in voiced]
        print(f"sound: {len(voiced)} voice clips at {voiced[0][0]:.2f} ({voiced[0][1]}) to "
              f"{voiced[-1][0]:.2f} dB ({voiced[-1][1]}), spread {voiced[-1][0] - voiced[0][0]:.2f} dB; "
              f"{min(seconds):.2f} to {max(seconds):.2f} s long")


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

    cache = None if args.no_cache else SoundCache(args.cache)
    if cache is not None and stale:
        cache.lock(lambda: print(f"sound: waiting for another sound generator ({args.cache}/lock)",
                                 flush=True))
        # Whatever another build tree has made already is copied, not made again.
        missing = []
        for job in stale:
            entry = cache.fetch(job.hash, out / job.path)
            if entry is not None:
                manifest[job.path] = dict(entry, hash=job.hash)
            else:
                missing.append(job)
        if len(missing) < len(stale):
            print(f"sound: {len(stale) - len(missing)} files taken from {args.cache}")
            saveManifest(out, manifest)
        stale = missing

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
            except concurrent.futures.process.BrokenProcessPool:
                # Every job still queued fails with it: say so once. What was made is kept.
                failures.append("a worker process was killed (short of memory?); what is done is "
                                "kept, run again to make the rest")
                break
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
            if cache is not None:
                cache.store(job.hash, out / job.path, entry)
            saveManifest(out, manifest)
            progress.step(job.path)
    saveManifest(out, manifest)
    if cache is not None:
        cache.unlock()
    report(manifest, time.monotonic() - started, len(stale) - len(failures),
           len(planned) - len(stale))
    if failures:
        print("sound: failed:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
