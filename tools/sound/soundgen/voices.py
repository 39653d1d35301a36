"""The offline voices. Each voice turns a text into a WAV file through an external synthesiser
and describes its settings, which are part of every clip's input hash."""
import re

from . import programs

RUSSIAN_VOWELS = "аеёиоуыэюя"
# Words and syllables become Scheme source for the synthesiser: letters and the syllable
# notation only, so no table entry can smuggle in an expression of its own.
RUSSIAN_WORD = re.compile(r"^[а-яё]+$")
LATIN_WORD = re.compile(r"^[a-z']+$")
SYLLABLES = re.compile(r"^[()a-z0-9 ]+$")


def russianStressEntries(text):
    """Lexicon entries for the words of `text` that carry a stress mark ("жира+ф": the vowel before
    "+" is stressed). The Russian voice guesses stress for words its dictionary lacks, often
    wrongly, so words.tsv marks those; returns (text without marks, entries)."""
    entries = []
    for word in re.split(r"[\s\-]+", text.strip()):
        if "+" not in word:
            continue
        plain = word.replace("+", "")
        head = word[:word.index("+")]
        stressed = sum(1 for ch in head.lower() if ch in RUSSIAN_VOWELS)
        if stressed == 0:
            raise ValueError(f"sound: stress mark without a vowel before it in '{word}'")
        # The dictionary spells "ё" as "е" with a flag that restores it.
        yo = "ё" in plain.lower()
        plain_e = plain.lower().replace("ё", "е")
        if not RUSSIAN_WORD.match(plain_e):
            raise ValueError(f"sound: '{word}' is not a Russian word the lexicon can take")
        entries.append(f'(lex.add.entry \'("{plain_e}" n ({stressed}){" t" if yo else ""}))')
    return text.replace("+", ""), entries


class FestivalVoice:
    """festival's text2wave with one of its installed voices; `lexicon` maps a word to a festival
    syllable list that overrides the voice's own guess (English words its lexicon lacks)."""

    def __init__(self, language, voice, lexicon=None, stress_marks=False):
        self.language = language
        self.voice = voice
        self.lexicon = lexicon or {}
        self.stress_marks = stress_marks

    def programs(self):
        return ["text2wave", "festival"]

    def stretches(self):
        """Whether synthesize() can speak slower: a statistical voice computes every duration, a
        voice that joins recordings keeps the speaker's."""
        return self.voice.endswith("_hts")

    def spoken(self, text):
        """The text as the synthesiser reads it (marks removed) and the lexicon lines it needs."""
        entries = []
        if self.stress_marks:
            text, entries = russianStressEntries(text)
        # Hyphenated compounds ("рыба-бабочка") are read as two words, each with its own stress.
        text = text.replace("-", " ")
        for word in text.lower().split():
            if word in self.lexicon:
                if not LATIN_WORD.match(word) or not SYLLABLES.match(self.lexicon[word]):
                    raise ValueError(f"sound: lexicon entry for '{word}' is not a plain word "
                                     "with festival syllables")
                entries.append(f'(lex.add.entry \'("{word}" n ({self.lexicon[word]})))')
        return text, entries

    def settings(self, text):
        """What decides the sound of `text`: hashed, so changing any of it remakes the clip."""
        spoken, entries = self.spoken(text)
        return {"engine": programs.version(("festival", "--version")), "voice": self.voice,
                "text": spoken, "lexicon": entries}

    def synthesize(self, text, wav_path, work_dir, stretch=1.0):
        """Speaks `text` into wav_path, `stretch` times as long as the voice would (when it
        stretches())."""
        spoken, entries = self.spoken(text)
        setup = work_dir / "voice.scm"
        lines = [f"({self.voice})"] + entries
        if stretch != 1.0 and self.stretches():
            lines.append(f'(set! hts_engine_params (append hts_engine_params (list (list "-r" {1.0 / stretch:.4f}))))')
        setup.write_text("\n".join(lines) + "\n", encoding="utf-8")
        text_file = work_dir / "text.txt"
        text_file.write_text(spoken + "\n", encoding="utf-8")
        programs.run(["text2wave", "-eval", setup, "-o", wav_path, text_file])
        # text2wave reports an unknown voice on its error stream but still exits with success.
        if not wav_path.is_file() or wav_path.stat().st_size <= 44:
            raise programs.ToolError(f"sound: festival made no audio with {self.voice} for "
                                     f"'{spoken}' (is its voice package installed? see deps/sound.apt)")


class EspeakVoice:
    """espeak-ng: intelligible in every language, but a formant voice; the fallback."""

    def __init__(self, language, voice, speed=140):
        self.language = language
        self.voice = voice
        self.speed = speed

    def programs(self):
        return ["espeak-ng"]

    def settings(self, text):
        return {"engine": programs.version(("espeak-ng", "--version")), "voice": self.voice,
                "speed": self.speed, "text": text.replace("+", "")}

    def stretches(self):
        return True

    def synthesize(self, text, wav_path, work_dir, stretch=1.0):
        del work_dir
        # The text goes in on standard input, so a word can never be taken for an option.
        speed = round(self.speed / stretch)
        programs.run(["espeak-ng", "-v", self.voice, "-s", speed, "-w", wav_path, "--stdin"],
                     stdin_bytes=text.replace("+", "").encode("utf-8"))
