"""A cache of finished sounds shared by every build tree on the machine, keyed by the input
hash, and a machine-wide lock so that only one generator runs at a time. Several build trees
then make each clip once, and their synthesisers (the Russian voice holds ~450 MB per process)
never crowd the machine together."""
import fcntl
import json
import os
import shutil
from pathlib import Path


def defaultDirectory():
    base = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
    return Path(base) / "dotgame-sounds"


class SoundCache:
    def __init__(self, directory):
        self.directory = Path(directory)
        self.directory.mkdir(parents=True, exist_ok=True)
        self._lock = None

    def lock(self, on_wait):
        """Blocks until no other generator holds the cache; on_wait() is called once if it must
        wait. Released by unlock() or when the process ends."""
        self._lock = open(self.directory / "lock", "w")
        try:
            fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            on_wait()
            fcntl.flock(self._lock, fcntl.LOCK_EX)

    def unlock(self):
        if self._lock is not None:
            self._lock.close()
            self._lock = None

    def fetch(self, digest, target):
        """Copies the cached sound for `digest` to target; returns its manifest entry or None."""
        sound = self.directory / f"{digest}.mp3"
        meta = self.directory / f"{digest}.json"
        try:
            entry = json.loads(meta.read_text(encoding="utf-8"))
        except (OSError, ValueError):
            return None
        if not sound.is_file():
            return None
        _copy(sound, Path(target))
        return entry

    def store(self, digest, source, entry):
        """Keeps a copy of a made sound. The sound goes in before its entry, so a half-stored
        item is never taken for a whole one."""
        _copy(Path(source), self.directory / f"{digest}.mp3")
        meta = self.directory / f"{digest}.json"
        partial = meta.with_name(meta.name + f".{os.getpid()}.part")
        partial.write_text(json.dumps(entry, ensure_ascii=False), encoding="utf-8")
        os.replace(partial, meta)


def _copy(source, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    partial = target.with_name(target.name + f".{os.getpid()}.part")
    shutil.copyfile(source, partial)
    os.replace(partial, target)
