"""The background music: the committed score turned into MIDI here, rendered with fluidsynth
and a General MIDI soundfont, made seamless at its loop point and levelled under the voices."""
import tempfile
from pathlib import Path

from . import audio, clips, midi, programs, score

MUSIC_RATE = 44100
MUSIC_BITRATE = 128
# The game plays music at volume 0.2 (-14 dB) and voices at full gain. With the file at -18 dB
# the music sounds at about -32 dB, some 12 dB under the voices (at -20 dB): present, never
# in the way of a spoken word.
MUSIC_LOUDNESS_DB = -18.0
# Bars of the head that are rendered again after the end: the crossfade into the head.
LOOP_TAIL_BARS = 2
SYNTH_GAIN = "0.4"
SOUNDFONT_CANDIDATES = ("/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2")


def soundfont():
    for path in SOUNDFONT_CANDIDATES:
        if Path(path).exists():
            return Path(path)
    raise programs.ToolError("sound: no General MIDI soundfont found "
                             f"({SOUNDFONT_CANDIDATES[0]}; install 'fluid-soundfont-gm')")


def soundfontOrNone():
    """The soundfont's path for the input hash, without failing when it is missing."""
    try:
        return soundfont()
    except programs.ToolError:
        return None


def scoreMidi(parsed):
    """MIDI bytes of the score with its head repeated once more, and the conductor running a bar
    past that, so the render covers the whole crossfade."""
    tracks = []
    for name, settings in parsed.instruments.items():
        notes = [(start, length, pitch, settings["velocity"])
                 for start, length, pitch in parsed.notes(name, LOOP_TAIL_BARS)]
        tracks.append(dict(settings, notes=notes))
    end = (parsed.barCount() + LOOP_TAIL_BARS + 1) * parsed.beats
    return midi.smf(parsed.tempo, parsed.beats, tracks, end_beat=end)


def loopCrossfaded(pcm, loop_frames, tail_frames):
    """The first loop_frames of pcm, whose head is blended from the render just after the loop
    (what the head sounds like when the tune comes round: the last bars still ringing) to the
    plain head. Sample 0 is then render[loop], the very sample after render[loop - 1], the last
    one kept, so the join is as smooth as any two neighbouring samples."""
    c = pcm.channels
    if pcm.frames() < loop_frames + tail_frames:
        raise ValueError(f"sound: render too short for the loop ({pcm.frames()} frames, "
                         f"need {loop_frames + tail_frames})")
    out = pcm.samples[:loop_frames * c]
    wrapped = pcm.samples[loop_frames * c:(loop_frames + tail_frames) * c]
    for i in range(tail_frames):
        # Linear: the two signals are the same notes, so their sum keeps its level.
        w = i / tail_frames
        for ch in range(c):
            k = i * c + ch
            out[k] = wrapped[k] * (1.0 - w) + out[k] * w
    return audio.Pcm(out, pcm.rate, c)


def makeMusic(score_text, mp3_path):
    """Renders the score into mp3_path; returns (seconds, loudness dB, peak dB)."""
    parsed = score.parseScore(score_text, "music.score")
    beat_seconds = 60.0 / parsed.tempo
    loop_frames = round(parsed.barCount() * parsed.beats * beat_seconds * MUSIC_RATE)
    tail_frames = round(LOOP_TAIL_BARS * parsed.beats * beat_seconds * MUSIC_RATE)
    with tempfile.TemporaryDirectory(prefix="dotgame-music-") as tmp:
        work = Path(tmp)
        mid = work / "music.mid"
        mid.write_bytes(scoreMidi(parsed))
        rendered = work / "rendered.wav"
        programs.run(["fluidsynth", "-n", "-i", "-q", "-R", "1", "-C", "0", "-g", SYNTH_GAIN,
                      "-r", MUSIC_RATE, "-T", "wav", "-O", "s16", "-F", rendered, soundfont(), mid])
        pcm = loopCrossfaded(audio.readWav(rendered), loop_frames, tail_frames)
        pcm = clips.levelled(pcm, MUSIC_LOUDNESS_DB)
        final = work / "final.wav"
        audio.writeWav(final, pcm)
        clips.encodeMp3(final, mp3_path, MUSIC_BITRATE, pcm.channels)
        return pcm.seconds(), audio.loudnessDb(pcm), audio.amplitudeDb(audio.peak(pcm))
