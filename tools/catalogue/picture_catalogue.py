"""The one Python reader of the picture data: assets/catalogue.tsv and assets/pictures/art-sources.tsv.

Both files are tab-separated with a header row; lines that begin with "#" are comments, and a
row may leave its trailing empty cells out. Every Python tool and test that needs a picture's
value, word, files, sound name, dot count, deck group or art source reads it through here.
Standard library only.
"""
import csv
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
CATALOGUE = ROOT / "assets" / "catalogue.tsv"
ART_SOURCES = ROOT / "assets" / "pictures" / "art-sources.tsv"

# The dots are given in cells of this grid over the finished picture (origin bottom-left, y
# up); the loader generator writes it into the game.
GRID_COLUMNS = 25
GRID_ROWS = 15
# The deck is built from this many picture groups, numbered from 1, each in the order of its
# "place" column.
GROUP_COUNT = 4

_COLUMNS = ("value", "word", "folder", "background", "picture", "sound", "dots", "group", "place", "builds")


class Picture:
    """One row of the catalogue. A row whose `builds` names another picture has no picture of its
    own: its value deals that picture, whose files, sound name and dot count it takes."""

    def __init__(self, row):
        self.value = int(row["value"])
        self.word = row["word"]
        self.builds = row["builds"]
        self.folder, self.background, self.picture = row["folder"], row["background"], row["picture"]
        self.sound = row["sound"]
        self.count = int(row["dots"]) if row["dots"] else 0
        self.group = int(row["group"]) if row["group"] else None
        self.place = int(row["place"]) if row["place"] else None

    @property
    def own(self):
        """Whether the row is a picture of its own, with its files, sound name and dots."""
        return not self.builds


def table(path):
    """The rows of a tab-separated file with a header row, as dicts; missing trailing cells are ""."""
    with open(path, encoding="utf-8", newline="") as f:
        lines = [line for line in f if line.strip() and not line.startswith("#")]
    reader = csv.DictReader(lines, delimiter="\t", quoting=csv.QUOTE_NONE, restval="")
    rows = []
    for number, row in enumerate(reader, 2):
        if None in row:
            raise ValueError(f"{pathlib.Path(path).name}: row {number} has more cells than the header")
        rows.append(row)
    return rows


def read(path=CATALOGUE):
    """Every row of the catalogue in value order, each value 0 .. n - 1 once, checked."""
    name = pathlib.Path(path).name
    rows = table(path)
    if rows and not set(_COLUMNS) <= set(rows[0]):
        raise ValueError(f"{name}: the header must name the columns {', '.join(_COLUMNS)}")
    try:
        pictures = [Picture(row) for row in rows]
    except ValueError as error:
        raise ValueError(f"{name}: a value, dot count, group or place is not a number ({error})") from None
    pictures.sort(key=lambda p: p.value)
    if [p.value for p in pictures] != list(range(len(pictures))):
        raise ValueError(f"{name}: the values must be 0 .. {len(pictures) - 1}, each once")
    by_word = {}
    for p in pictures:
        if p.word in by_word:
            raise ValueError(f"{name}: {p.word} appears twice")
        by_word[p.word] = p
    for p in pictures:
        if p.own:
            if not (p.folder and p.background and p.picture and p.count > 0):
                raise ValueError(f"{name}: {p.word} needs its folder, background, picture and dot count")
            continue
        source = by_word.get(p.builds)
        if source is None or not source.own:
            raise ValueError(f"{name}: {p.word} builds {p.builds}, which is not a picture of its own")
        if p.folder or p.background or p.picture or p.sound or p.count:
            raise ValueError(f"{name}: {p.word} builds {p.builds} and takes its files, sound and dots from it")
        p.folder, p.background, p.picture, p.sound, p.count = (
            source.folder, source.background, source.picture, source.sound, source.count)
    _check_groups(name, pictures)
    return pictures


def _check_groups(name, pictures):
    for p in pictures:
        if p.group is None and p.place is not None:
            raise ValueError(f"{name}: {p.word} has a place but no group")
        if p.group is not None and not 1 <= p.group <= GROUP_COUNT:
            raise ValueError(f"{name}: {p.word} is in group {p.group}; the groups are 1 .. {GROUP_COUNT}")
    for group in range(1, GROUP_COUNT + 1):
        places = sorted(p.place or 0 for p in pictures if p.group == group)
        if places != list(range(1, len(places) + 1)):
            raise ValueError(f"{name}: the places of group {group} must be 1 .. {len(places)}, each once")


def groups(pictures):
    """The deck's groups in order, each the list of its pictures in place order."""
    return [sorted((p for p in pictures if p.group == group), key=lambda p: p.place)
            for group in range(1, GROUP_COUNT + 1)]


def sound_names(path=CATALOGUE):
    """The non-empty sound names of the catalogue, each once, sorted."""
    return sorted({p.sound for p in read(path) if p.sound})


def art_sources(path=ART_SOURCES):
    """{picture word: art source} from the art map."""
    return {row["picture"]: row["source"] for row in table(path)}
