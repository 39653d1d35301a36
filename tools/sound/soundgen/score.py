"""Reads the music's text score (assets/sound/music.score).

    tempo 100                  beats a minute
    beats 4                    beats a bar; every bar is checked to hold exactly this many
    instrument NAME program=P channel=C velocity=V [volume= pan= reverb=]
    NAME | E5:1.5 D5:0.5 C5 E5 | A5:2 G5:2 |     notes of a track, bars between bars
A note is a pitch (C4 is middle C, sharps "#", flats "b"), a chord joined by "+" ("C4+E4+G4")
or a rest "r", with ":beats" (1 when left out). Lines of a track add up in order."""
from fractions import Fraction

NOTE_INDEX = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


class ScoreError(ValueError):
    pass


class Score:
    def __init__(self):
        self.tempo = None
        self.beats = None
        self.instruments = {}   # name -> settings dict
        self.bars = {}          # name -> list of bars; a bar is a list of (beats, [pitches])

    def barCount(self):
        return max((len(b) for b in self.bars.values()), default=0)

    def notes(self, name, repeat_head_bars=0):
        """(start beat, beats, pitch) of a track, with its first `repeat_head_bars` bars played
        once more after the end (the tail that the loop crossfades into the head)."""
        bars = self.bars.get(name, [])
        out = []
        beat = Fraction(0)
        for bar in bars + bars[:repeat_head_bars]:
            for length, pitches in bar:
                out.extend((beat, length, p) for p in pitches)
                beat += length
        return out


def parsePitch(text, where):
    name = text[0].upper()
    if name not in NOTE_INDEX:
        raise ScoreError(f"{where}: '{text}' is not a note (C, D, E, F, G, A or B)")
    rest = text[1:]
    shift = 0
    while rest[:1] in ("#", "b") and rest:
        shift += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    try:
        octave = int(rest)
    except ValueError:
        raise ScoreError(f"{where}: '{text}' needs an octave number, as in C4") from None
    pitch = 12 * (octave + 1) + NOTE_INDEX[name] + shift
    if not 0 <= pitch <= 127:
        raise ScoreError(f"{where}: '{text}' is outside the MIDI range")
    return pitch


def parseToken(token, where):
    head, _, length_text = token.partition(":")
    try:
        length = Fraction(length_text) if length_text else Fraction(1)
    except ValueError:
        raise ScoreError(f"{where}: '{token}' has a length that is not a number") from None
    if length <= 0:
        raise ScoreError(f"{where}: '{token}' must last longer than nothing")
    if head == "r":
        return length, []
    return length, [parsePitch(p, where) for p in head.split("+")]


def _settings(fields, where):
    out = {"volume": 100, "pan": 64, "reverb": 40}
    for field in fields:
        key, eq, value = field.partition("=")
        if not eq or not value.isdigit():
            raise ScoreError(f"{where}: '{field}' should read key=number")
        out[key] = int(value)
    for key in ("program", "channel", "velocity"):
        if key not in out:
            raise ScoreError(f"{where}: instrument needs {key}=")
    for key, value in out.items():
        if not 0 <= value <= (15 if key == "channel" else 127):
            raise ScoreError(f"{where}: {key}={value} is out of range")
    return out


def parseScore(text, source="score"):
    score = Score()
    for number, raw in enumerate(text.splitlines(), 1):
        where = f"{source}:{number}"
        # "#" also writes a sharp: only a "#" that starts a word begins a comment.
        line = raw.strip()
        for i, ch in enumerate(line):
            if ch == "#" and (i == 0 or line[i - 1].isspace()):
                line = line[:i].strip()
                break
        if not line:
            continue
        words = line.split()
        if words[0] in ("tempo", "beats"):
            if len(words) != 2 or not words[1].isdigit() or int(words[1]) == 0:
                raise ScoreError(f"{where}: '{words[0]}' takes one whole number")
            setattr(score, words[0], int(words[1]))
        elif words[0] == "instrument":
            if len(words) < 2:
                raise ScoreError(f"{where}: instrument needs a name")
            score.instruments[words[1]] = _settings(words[2:], where)
            score.bars.setdefault(words[1], [])
        elif words[0] in score.instruments:
            if score.beats is None:
                raise ScoreError(f"{where}: 'beats' must come before the first bar")
            for bar_text in line[len(words[0]):].split("|"):
                tokens = bar_text.split()
                if not tokens:
                    continue
                bar = [parseToken(t, where) for t in tokens]
                total = sum(length for length, _ in bar)
                if total != score.beats:
                    index = len(score.bars[words[0]]) + 1
                    raise ScoreError(f"{where}: bar {index} of {words[0]} holds {total} beats, "
                                     f"not {score.beats}")
                score.bars[words[0]].append(bar)
        else:
            raise ScoreError(f"{where}: '{words[0]}' is neither a setting nor an instrument")
    if score.tempo is None or score.beats is None or not score.instruments:
        raise ScoreError(f"{source}: a score needs tempo, beats and at least one instrument")
    lengths = {name: len(bars) for name, bars in score.bars.items()}
    if len(set(lengths.values())) != 1:
        raise ScoreError(f"{source}: tracks differ in length: {lengths}")
    return score
