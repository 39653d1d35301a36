"""The clips a run makes, each with the hash of everything its sound depends on, and the
functions that make them (run in worker processes)."""
import hashlib
import json
from pathlib import Path

from . import click, clips, music, programs, voices

LANGUAGES = ("en", "ru")
# The best of what Debian ships, by measure (compare_voices.py) and by what the voices are: the
# English HTS voice is a smooth, lively statistical voice, the Russian one joins recordings of a
# real speaker and has a large stress dictionary; espeak-ng's formant voices, the fallback, are
# clear but flat and buzzy.
VOICE_SETTINGS = {
    "en": ("festival", "voice_cmu_us_slt_arctic_hts"),
    "ru": ("festival", "voice_msu_ru_nsh_clunits"),
}


def makeVoice(language, lexicon):
    engine, name = VOICE_SETTINGS[language]
    if engine == "espeak-ng":
        return voices.EspeakVoice(language, name)
    return voices.FestivalVoice(language, name, lexicon.get(language, {}),
                                stress_marks=(language == "ru"))


def generatorHash(source_dir):
    """Hash of the generator's own code (generate_sounds.py and soundgen/, not the side tools):
    changing it remakes everything it made."""
    digest = hashlib.sha256()
    source_dir = Path(source_dir)
    for path in [source_dir / "generate_sounds.py"] + sorted((source_dir / "soundgen").glob("*.py")):
        digest.update(path.relative_to(source_dir).as_posix().encode())
        digest.update(path.read_bytes())
    return digest.hexdigest()


def inputHash(generator, kind, settings):
    text = json.dumps({"generator": generator, "kind": kind, "settings": settings},
                      sort_keys=True, ensure_ascii=False)
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


class Job:
    """One output file: `path` relative to the sounds folder, what kind it is, its inputs."""

    def __init__(self, path, kind, payload, settings, programs, generator):
        self.path = path
        self.kind = kind
        self.payload = payload
        self.programs = programs
        self.hash = inputHash(generator, kind, settings)


def plan(words, lexicon, score_text, generator):
    """Every file of the sounds folder, voices first in words.tsv order, then the click and the
    music. The encoder's and converter's versions count as inputs too."""
    lame = programs.version(("lame", "--version"))
    sox = programs.version(("sox", "--version"))
    jobs = []
    for language in LANGUAGES:
        voice = makeVoice(language, lexicon)
        for kind, name, texts in words:
            text = texts[language]
            jobs.append(Job(f"{language}/{kind}/{name}.mp3", "voice", (language, text),
                            dict(voice.settings(text), lame=lame, sox=sox), voice.programs() + ["sox", "lame"], generator))
    jobs.append(Job("click_01.mp3", "click", None, {"lame": lame}, ["lame"], generator))
    jobs.append(Job("background_music.mp3", "music", score_text,
                    {"score": score_text, "soundfont": str(music.soundfontOrNone()), "lame": lame,
                     "fluidsynth": programs.version(("fluidsynth", "--version"))},
                    ["fluidsynth", "lame"], generator))
    return jobs


def sortedByFreshness(planned, manifest, out):
    """Splits the planned jobs by the previous run's manifest: (entries still valid, jobs to run,
    paths that no job makes any more). A job is fresh only when its hash is unchanged and its file
    is still there, so deleting a clip by hand is enough to have it made again."""
    kept = {}
    stale = []
    for job in planned:
        entry = manifest.get(job.path)
        if isinstance(entry, dict) and entry.get("hash") == job.hash and (out / job.path).is_file():
            kept[job.path] = entry
        else:
            stale.append(job)
    orphans = sorted(set(manifest) - {job.path for job in planned})
    return kept, stale, orphans


def run(job_kind, payload, out_path, lexicon):
    """Makes one file; returns its measurements (seconds, loudness dB, peak dB)."""
    if job_kind == "voice":
        language, text = payload
        return clips.makeVoiceClip(makeVoice(language, lexicon), text, out_path)
    if job_kind == "click":
        return clips.makeClip(click.clickPcm(), out_path, 96)
    if job_kind == "music":
        return music.makeMusic(payload, out_path)
    raise ValueError(f"sound: unknown job kind {job_kind}")

