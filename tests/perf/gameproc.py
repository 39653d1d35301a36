"""What the window benchmarks read of a running game: its CPU time and wake-ups from /proc, and
the deck a first headless run stores, so every run of them deals the same pictures."""
import os
import shutil
import sqlite3
import subprocess
import tempfile

NO_NETWORK = ["unshare", "-rn"]


def run_seconds(pid):
    """On-CPU time of the live threads in ns resolution (the scheduler's own account)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def wakeups(pid):
    """The main thread's voluntary context switches: each is a wait that ended."""
    with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def shuffled_deck(path, assets, epoch):
    """The deck the game stores on its first deal at `epoch`, from a short headless run."""
    home = tempfile.mkdtemp(prefix="perf-deck-")
    subprocess.run(NO_NETWORK + [path, "--headless", "--assets", assets, "--data-dir", home, "--epoch", str(epoch),
                                 "--locale", "en_US.UTF-8", "--frames", "400"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with sqlite3.connect(os.path.join(home, "store.sqlite3")) as store:
        (deck,), = store.execute("SELECT value FROM entries WHERE key = 'key_shuffle_array'").fetchall()
    shutil.rmtree(home, ignore_errors=True)
    return deck
