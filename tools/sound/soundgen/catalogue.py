"""The inputs: the words table, the English lexicon overrides and the picture catalogue."""
import csv
import sys
from pathlib import Path

# The picture catalogue has one Python reader, shared with the loader generator.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "catalogue"))
import picture_catalogue  # noqa: E402


def _rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        lines = [line for line in f if line.strip() and not line.startswith("#")]
    return list(csv.reader(lines, delimiter="\t", quoting=csv.QUOTE_NONE))


def readWords(path):
    """[(kind, name, {"en": text, "ru": text})] from words.tsv, in file order."""
    rows = _rows(path)
    if not rows or rows[0][:4] != ["kind", "name", "en", "ru"]:
        raise ValueError(f"sound: {path}: the first row must be the header kind, name, en, ru")
    out = []
    seen = set()
    for number, row in enumerate(rows[1:], 2):
        if len(row) != 4 or not all(row) or row[0] not in ("names", "numbers"):
            raise ValueError(f"sound: {path}: row {number} needs kind (names or numbers), "
                             f"name, English and Russian words: {row}")
        if (row[0], row[1]) in seen:
            raise ValueError(f"sound: {path}: '{row[1]}' appears twice")
        seen.add((row[0], row[1]))
        out.append((row[0], row[1], {"en": row[2], "ru": row[3]}))
    return out


def readLexicon(path):
    """{language: {word: festival syllables}}."""
    out = {}
    for row in _rows(path):
        if len(row) != 3:
            raise ValueError(f"sound: {path}: expected language, word, syllables: {row}")
        out.setdefault(row[0], {})[row[1].lower()] = row[2]
    return out


def catalogueSoundNames(path):
    """The non-empty sound names of the picture catalogue, each once."""
    return picture_catalogue.sound_names(path)
