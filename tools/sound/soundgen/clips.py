"""Turns a voice's raw output into a game clip: mono, one rate, trimmed, at one loudness, MP3."""
import os
import tempfile
from pathlib import Path

from . import audio, programs

# The rate the game mixes at, so the player never resamples (and never adds images of its own).
VOICE_RATE = 44100
VOICE_BITRATE = 64
# Loudness of every spoken clip (K-weighted, voiced part; see audio.loudnessDb). Speech peaks
# lie some 10 to 16 dB above this, so the target leaves head-room below full scale.
VOICE_LOUDNESS_DB = -20.0
PEAK_LIMIT = audio.dbToGain(-1.0)
# Below this the synthesiser said nothing (an unknown voice, a word it cannot read).
SILENT_DB = -60.0
# A word spoken in less than this is slowed down to it, up to MAX_STRETCH times as long: a
# one-syllable word said at the voice's reading pace ("boat" in a quarter second) is easily
# misheard.
SHORT_WORD_SECONDS = 0.45
MAX_STRETCH = 1.4
# Every clip ends in this much digital silence after the release of its last sound, and starts
# with a short lead before its first.
LEAD_SECONDS = 0.02
RELEASE_SECONDS = 0.04
TAIL_SILENCE_SECONDS = 0.07


def encodeMp3(wav_path, mp3_path, bitrate, channels):
    """CBR MP3 through lame. Written next to the target and renamed, so an interrupted run never
    leaves a half file that a later run would take as done."""
    mp3_path = Path(mp3_path)
    mp3_path.parent.mkdir(parents=True, exist_ok=True)
    partial = mp3_path.with_name(mp3_path.name + ".part")
    mode = "m" if channels == 1 else "j"
    programs.run(["lame", "--quiet", "--noreplaygain", "-q", "2", "-m", mode, "-b", bitrate,
                  wav_path, partial])
    os.replace(partial, mp3_path)


def conditioned(raw_wav, work_dir, rate):
    """sox: one channel, a gentle high-pass against rumble and DC, and the common rate."""
    out = Path(work_dir) / "conditioned.wav"
    # -R seeds sox's generators the same way each run and -D leaves dither out: same input, same file.
    programs.run(["sox", "-R", "-D", raw_wav, "-b", "16", "-c", "1", out, "highpass", "60",
                  "rate", "-v", rate])
    return audio.readWav(out)


def levelled(pcm, target_db):
    """Gain that brings the voiced part to target_db; the gain is lowered if it would push the
    peak above -1 dBFS (the clip is then quieter than the rest, which the report shows)."""
    gain = audio.dbToGain(target_db - audio.loudnessDb(pcm))
    top = audio.peak(pcm) * gain
    if top > PEAK_LIMIT:
        gain *= PEAK_LIMIT / top
    return audio.scaled(pcm, gain)


def decodedLoudnessDb(mp3_path, work_dir):
    """Loudness of the MP3 as a player hears it: the encoder's low-pass takes some of the high
    band that the loudness weighting counts, more from hissing words than from humming ones."""
    wav = Path(work_dir) / "decoded.wav"
    programs.run(["lame", "--quiet", "--decode", mp3_path, wav])
    return audio.loudnessDb(audio.readWav(wav))


def synthesized(voice, text, work, stretch=1.0):
    raw = work / "raw.wav"
    voice.synthesize(text, raw, work, stretch)
    pcm = conditioned(raw, work, VOICE_RATE)
    if audio.loudnessDb(pcm) < SILENT_DB:
        raise ValueError(f"sound: the voice produced silence for '{text}'")
    return pcm


def stretchFor(speech_seconds):
    """How much slower a word of this length is spoken (1.0: as the voice says it)."""
    if speech_seconds <= 0.0 or speech_seconds >= SHORT_WORD_SECONDS:
        return 1.0
    return min(MAX_STRETCH, SHORT_WORD_SECONDS / speech_seconds)


def makeVoiceClip(voice, text, mp3_path):
    """Synthesises `text` with `voice` into mp3_path; returns (seconds, loudness dB of the
    decoded MP3, peak dB)."""
    with tempfile.TemporaryDirectory(prefix="dotgame-sound-") as tmp:
        work = Path(tmp)
        pcm = synthesized(voice, text, work)
        stretch = stretchFor(audio.speechSeconds(pcm)) if voice.stretches() else 1.0
        if stretch != 1.0:
            pcm = synthesized(voice, text, work, stretch)
        pcm = audio.trimmed(pcm, LEAD_SECONDS, RELEASE_SECONDS)
        pcm = levelled(pcm, VOICE_LOUDNESS_DB)
        # The fade-out also softens the end of a voice that stops inside its last sound.
        pcm = audio.padded(audio.faded(pcm, 0.005, 0.03), 0.0, TAIL_SILENCE_SECONDS)
        final = work / "final.wav"
        audio.writeWav(final, pcm)
        encodeMp3(final, mp3_path, VOICE_BITRATE, 1)
        # One correction for what the encoding lost, so the clips match as they are played.
        loss = decodedLoudnessDb(mp3_path, work) - audio.loudnessDb(pcm)
        if abs(loss) > 0.2 and audio.peak(pcm) * audio.dbToGain(-loss) <= PEAK_LIMIT:
            pcm = audio.scaled(pcm, audio.dbToGain(-loss))
            audio.writeWav(final, pcm)
            encodeMp3(final, mp3_path, VOICE_BITRATE, 1)
        return pcm.seconds(), decodedLoudnessDb(mp3_path, work), audio.amplitudeDb(audio.peak(pcm))


def makeClip(pcm, mp3_path, bitrate):
    """Encodes a finished clip made in memory (the click); returns (seconds, loudness dB, peak dB)."""
    with tempfile.TemporaryDirectory(prefix="dotgame-sound-") as tmp:
        wav = Path(tmp) / "clip.wav"
        audio.writeWav(wav, pcm)
        encodeMp3(wav, mp3_path, bitrate, pcm.channels)
    return pcm.seconds(), audio.loudnessDb(pcm), audio.amplitudeDb(audio.peak(pcm))
