#!/usr/bin/env python3
"""Compares the candidate voices of each language on what can be measured without listening:
speaking time and rate, pitch level and movement (a flat contour sounds robotic; a child-directed
voice moves), level jumps inside a word (joins of recorded units that do not match,
or a formant voice's abrupt stops) and clipping. Prints one row per voice; the choice itself is in soundgen/jobs.py.

    compare_voices.py [--words assets/sound/words.tsv] [--limit 40]
"""
import argparse
import math
import statistics
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from soundgen import audio, catalogue, clips, programs, voices  # noqa: E402

CANDIDATES = {
    "en": [voices.FestivalVoice("en", "voice_cmu_us_slt_arctic_hts"),
           voices.FestivalVoice("en", "voice_kal_diphone"),  # festvox-kallpc16k, if installed
           voices.EspeakVoice("en", "en-us")],
    "ru": [voices.FestivalVoice("ru", "voice_msu_ru_nsh_clunits", stress_marks=True),
           voices.EspeakVoice("ru", "ru")],
}
ANALYSIS_RATE = 8000


def pitchTrack(x, rate):
    """F0 in Hz of each 40 ms frame (20 ms apart) that is clearly periodic, by normalised
    autocorrelation over 70 to 400 Hz."""
    n, hop = int(0.04 * rate), int(0.02 * rate)
    lags = range(rate // 400, rate // 70 + 1)
    out = []
    for start in range(0, len(x) - n - lags[-1], hop):
        frame = x[start:start + n]
        energy = sum(v * v for v in frame)
        if energy < 1e-4 * n:
            continue
        best, best_lag = 0.0, 0
        for lag in lags:
            other = x[start + lag:start + lag + n]
            r = sum(a * b for a, b in zip(frame, other))
            norm = math.sqrt(energy * sum(v * v for v in other)) or 1.0
            if r / norm > best:
                best, best_lag = r / norm, lag
        if best > 0.75:
            out.append(rate / best_lag)
    return out


def levelJumps(x, rate):
    """Jumps of more than 18 dB between neighbouring 5 ms frames while both are well above the
    clip's quiet floor: inside a word, such a step is heard as a click or a cut."""
    n = int(0.005 * rate)
    levels = [10 * math.log10(sum(v * v for v in x[i:i + n]) / n + 1e-12) for i in range(0, len(x) - n, n)]
    top = max(levels)
    return sum(1 for a, b in zip(levels, levels[1:]) if min(a, b) > top - 30 and abs(a - b) > 18)


def measure(voice, text, work):
    raw = work / "raw.wav"
    voice.synthesize(text, raw, work)
    pcm = audio.trimmed(clips.conditioned(raw, work, ANALYSIS_RATE))
    x = pcm.mono()
    return {"seconds": pcm.seconds(), "pitch": pitchTrack(x, pcm.rate),
            "jumps": levelJumps(x, pcm.rate), "clipped": audio.peak(pcm) > 0.99}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--words", type=Path, default=HERE.parent.parent / "assets/sound/words.tsv")
    parser.add_argument("--limit", type=int, default=40)
    args = parser.parse_args()
    words = catalogue.readWords(args.words)[:args.limit]
    print("voice                                 s/word  F0 median  F0 range  moving     jumps  clipped")
    for language, candidates in CANDIDATES.items():
        for voice in candidates:
            rows = []
            try:
                with tempfile.TemporaryDirectory() as tmp:
                    for _, _, texts in words:
                        rows.append(measure(voice, texts[language], Path(tmp)))
            except programs.ToolError as error:
                print(f"{language} {voice.voice}: not available ({error})")
                continue
            pitches = [p for r in rows for p in r["pitch"]]
            # Movement: the spread of F0 inside each word, in semitones, averaged over words.
            moving = statistics.mean(12 * math.log2(max(r["pitch"]) / min(r["pitch"]))
                                     for r in rows if len(r["pitch"]) > 2)
            low, high = (statistics.quantiles(pitches, n=10)[i] for i in (0, 8))
            print(f"{language} {type(voice).__name__[:-5]:9} {voice.voice:27} "
                  f"{statistics.mean(r['seconds'] for r in rows):6.2f}  "
                  f"{statistics.median(pitches):6.0f} Hz  {12 * math.log2(high / low):5.1f} st  "
                  f"{moving:4.1f} st  {sum(r['jumps'] for r in rows):8d}  "
                  f"{sum(r['clipped'] for r in rows):7d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
