"""Runs the external audio programs, always with an argument vector and never through a shell,
so a word or a path can never change what is run."""
import functools
import shutil
import subprocess


class ToolError(RuntimeError):
    """A program is missing or failed; the message names it and says what to install."""


# Which Debian package brings each program, for the message when one is missing.
PACKAGES = {
    "text2wave": "festival",
    "festival": "festival",
    "espeak-ng": "espeak-ng",
    "sox": "sox",
    "lame": "lame",
    "fluidsynth": "fluidsynth",
}


def find(program):
    """Full path of `program`, or ToolError naming it and its package."""
    path = shutil.which(program)
    if path is None:
        package = PACKAGES.get(program, program)
        raise ToolError(f"sound: required program '{program}' not found "
                        f"(install the Debian package '{package}', see deps/sound.apt)")
    return path


def require(programs):
    """Checks every program up front, so a missing one fails before any work starts."""
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        names = ", ".join(f"'{p}' (package {PACKAGES.get(p, p)})" for p in missing)
        raise ToolError(f"sound: required programs not found: {names}; see deps/sound.apt")


def run(argv, stdin_bytes=None):
    """Runs argv[0] (looked up on PATH) with the rest as its arguments; returns its stdout bytes."""
    argv = [find(argv[0])] + [str(a) for a in argv[1:]]
    result = subprocess.run(argv, input=stdin_bytes, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        tail = result.stderr.decode("utf-8", "replace").strip().splitlines()[-3:]
        raise ToolError(f"sound: '{argv[0]}' failed with status {result.returncode}: "
                        + " | ".join(tail))
    return result.stdout


@functools.lru_cache(maxsize=None)
def version(argv):
    """First line of a program's version report (argv a tuple such as ("lame", "--version")); part of the
    input hash, so upgrading a synthesiser or encoder regenerates what it made."""
    path = shutil.which(argv[0])
    if path is None:
        return f"{argv[0]} missing"
    result = subprocess.run([path] + list(argv[1:]), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, check=False)
    lines = result.stdout.decode("utf-8", "replace").strip().splitlines()
    return lines[0] if lines else f"{argv[0]} unknown"
