#!/usr/bin/env python3
"""Checks by machine what would otherwise need a listener; the sound tests run `recognise`.

    check_voices.py stress
        every Russian word as the voice stresses it (the stressed vowel in capitals), to read
        through for a wrong stress; fix one with a "+" in words.tsv
    check_voices.py recognise --sounds build/assets/sounds
        recognises every English clip with pocketsphinx, restricted to the word list, and names
        the clips heard as another word, exiting 1 if there is one (Debian packages pocketsphinx
        and pocketsphinx-en-us); the sound tests run it

A clip counts as heard when the recogniser agrees on one answer for most of a few different
amounts of padding around it: on a single try it changes its mind over a few milliseconds.
"""
import argparse
import concurrent.futures
import re
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(HERE))

from soundgen import catalogue, jobs, programs  # noqa: E402

MODEL = Path("/usr/share/pocketsphinx/model/en-us")
programs.PACKAGES.setdefault("pocketsphinx_continuous", "pocketsphinx (and pocketsphinx-en-us)")
PADDINGS = (0.2, 0.3, 0.5)
# The Russian voice's phones for stressed vowels; its unstressed ones are single letters or "ay".
RUSSIAN_STRESSED = {"aa", "oo", "uu", "ee", "ii", "yy"}
RUSSIAN_VOWEL_PHONES = RUSSIAN_STRESSED | {"a", "ay", "ae", "i", "u", "y", "e", "ur"}
RUSSIAN_VOWEL_LETTERS = "аеёиоуыэюя"


def festival(script, work):
    path = Path(work) / "check.scm"
    path.write_text(script, encoding="utf-8")
    return programs.run(["festival", "-b", path]).decode("utf-8")


def stress(words, lexicon):
    voice = jobs.makeVoice("ru", lexicon)
    lines = [f"({voice.voice})"]
    shown = []
    for _, name, texts in words:
        spoken, entries = voice.spoken(texts["ru"])
        lines += entries
        lines.append(f'(set! u (utt.synth (Utterance Text "{spoken}")))')
        lines.append('(mapcar (lambda (s) (format t "%s " (item.name s))) '
                     "(utt.relation.items u 'Segment))")
        lines.append('(format t "\\n")')
        shown.append((name, spoken))
    with tempfile.TemporaryDirectory(prefix="dotgame-check-") as work:
        output = festival("\n".join(lines) + "\n", work).splitlines()
    for (name, spoken), phones in zip(shown, output):
        vowels = [p for p in phones.split() if p in RUSSIAN_VOWEL_PHONES]
        letters = [i for i, ch in enumerate(spoken.lower()) if ch in RUSSIAN_VOWEL_LETTERS]
        marked = list(spoken)
        if len(vowels) == len(letters):
            for i, phone in zip(letters, vowels):
                if phone in RUSSIAN_STRESSED:
                    marked[i] = marked[i].upper()
            print(f"{name}\t{''.join(marked)}")
        else:
            print(f"{name}\t{spoken}\t(phones do not match the letters: {phones.strip()})")
    return 0


def pronunciations(vocabulary, lexicon, work):
    """CMU-style pronunciations of every word: the recogniser's dictionary, then our lexicon,
    then what festival's English lexicon says. The dictionary wins over our lexicon, so a word
    we respell for the voice (drum, pig) must still be heard as the word as it is usually said."""
    known = {}
    with open(MODEL / "cmudict-en-us.dict", encoding="utf-8") as dictionary:
        for line in dictionary:
            word, *phones = line.split()
            known.setdefault(word, " ".join(phones))
    phones = lambda syllables: " ".join(  # noqa: E731
        {"ax": "ah"}.get(p, p) for p in re.findall(r"[a-z]+", syllables)).upper()
    for word, syllables in lexicon.get("en", {}).items():
        known.setdefault(word, phones(syllables))
    missing = [w for w in vocabulary if w not in known]
    if missing:
        script = "(voice_cmu_us_slt_arctic_hts)\n" + "".join(
            f'(format t "%l\\n" (lex.lookup "{w}" nil))\n' for w in missing)
        for word, line in zip(missing, festival(script, work).splitlines()):
            known[word] = phones(line[line.index("((("):])
    return {w: known[w] for w in vocabulary}


def recognise(words, lexicon, sounds):
    phrases = {(kind, name): texts["en"].lower().replace("-", " ") for kind, name, texts in words}
    vocabulary = sorted({w for phrase in phrases.values() for w in phrase.split()})
    with tempfile.TemporaryDirectory(prefix="dotgame-check-") as tmp:
        work = Path(tmp)
        dictionary = work / "words.dict"
        dictionary.write_text("".join(f"{w} {p}\n" for w, p in
                                      pronunciations(vocabulary, lexicon, work).items()))
        grammar = work / "words.gram"
        grammar.write_text("#JSGF V1.0;\ngrammar words;\npublic <word> = "
                           + " | ".join(sorted(set(phrases.values()))) + " ;\n")

        def heard(key):
            kind, name = key
            clip = work / f"{kind}-{name}"
            clip.mkdir()
            programs.run(["lame", "--quiet", "--decode", sounds / "en" / kind / f"{name}.mp3",
                          clip / "decoded.wav"])
            answers = []
            for pad in PADDINGS:
                programs.run(["sox", clip / "decoded.wav", "-r", "16000", "-c", "1", "-b", "16",
                              clip / "padded.wav", "pad", pad, pad])
                answers.append(" ".join(programs.run([
                    "pocketsphinx_continuous", "-infile", clip / "padded.wav", "-jsgf", grammar,
                    "-dict", dictionary, "-hmm", MODEL / "en-us", "-logfn", "/dev/null"]).decode().split()))
            best = max(set(answers), key=answers.count)
            return best if 2 * answers.count(best) > len(answers) else " / ".join(answers)

        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            answers = dict(zip(phrases, pool.map(heard, phrases)))
    misses = [(key, answer) for key, answer in answers.items() if answer != phrases[key]]
    print(f"{len(phrases) - len(misses)} of {len(phrases)} English clips heard as their word")
    for (kind, name), answer in misses:
        print(f"  en/{kind}/{name}.mp3: '{phrases[(kind, name)]}' heard as '{answer}'")
    return 1 if misses else 0


def main():
    parser = argparse.ArgumentParser(description="Checks the voices by machine.")
    parser.add_argument("what", choices=("stress", "recognise"))
    parser.add_argument("--sounds", type=Path, help="the generated sounds folder (recognise)")
    parser.add_argument("--words", type=Path, default=REPO / "assets/sound/words.tsv")
    parser.add_argument("--lexicon", type=Path, default=REPO / "assets/sound/lexicon.tsv")
    args = parser.parse_args()
    words = catalogue.readWords(args.words)
    lexicon = catalogue.readLexicon(args.lexicon)
    try:
        if args.what == "stress":
            return stress(words, lexicon)
        if args.sounds is None:
            parser.error("recognise needs --sounds")
        return recognise(words, lexicon, args.sounds)
    except programs.ToolError as error:
        print(error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
