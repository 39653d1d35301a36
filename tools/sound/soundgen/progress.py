"""Progress of a run: a bar that redraws itself on a terminal, plain lines in logs and CI."""
import os
import sys


class Progress:
    def __init__(self, total, stream=sys.stdout):
        self.total = total
        self.done = 0
        self.stream = stream
        self.bar = stream.isatty() and os.environ.get("CI", "").lower() != "true"

    def step(self, label):
        self.done += 1
        if self.bar:
            width = 30
            filled = width * self.done // max(1, self.total)
            line = f"\rsound: [{'#' * filled}{'.' * (width - filled)}] {self.done}/{self.total} {label}"
            self.stream.write(line[:100].ljust(100))
            if self.done == self.total:
                self.stream.write("\n")
        else:
            self.stream.write(f"sound: [{self.done}/{self.total}] {label}\n")
        self.stream.flush()
