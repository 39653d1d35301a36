"""PCM helpers shared by the voices, the click and the music: WAV files as float samples,
loudness, trimming, fades. Pure Python (the clips are short and the music is processed once)."""
import array
import math
import sys
import wave

FULL_SCALE = 32768.0


class Pcm:
    """Interleaved float samples in -1..1 with their rate and channel count."""

    def __init__(self, samples, rate, channels=1):
        self.samples = samples
        self.rate = rate
        self.channels = channels

    def frames(self):
        return len(self.samples) // self.channels

    def seconds(self):
        return self.frames() / self.rate

    def mono(self):
        """The channels averaged: what the loudness and the trimming look at."""
        if self.channels == 1:
            return self.samples
        c = self.channels
        return [sum(self.samples[i:i + c]) / c for i in range(0, len(self.samples), c)]


def readWav(path):
    with wave.open(str(path), "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"sound: {path}: only 16-bit WAV is read, not {8 * w.getsampwidth()}-bit")
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
        if sys.byteorder == "big":
            data.byteswap()
        return Pcm([s / FULL_SCALE for s in data], w.getframerate(), w.getnchannels())


def writeWav(path, pcm):
    """16-bit WAV, rounded and clipped; no dither, so the same samples always give the same file."""
    data = array.array("h", (max(-32768, min(32767, round(s * FULL_SCALE))) for s in pcm.samples))
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(str(path), "wb") as w:
        w.setnchannels(pcm.channels)
        w.setsampwidth(2)
        w.setframerate(pcm.rate)
        w.writeframes(data.tobytes())


def _biquad(x, b0, b1, b2, a1, a2):
    y = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, xi in enumerate(x):
        yi = b0 * xi + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, xi, y1, yi
        y[i] = yi
    return y


def kWeighted(x, rate):
    """The loudness weighting of broadcast meters: a +4 dB shelf above ~1.7 kHz and a high-pass
    at ~38 Hz, designed for `rate` with the bilinear transform."""
    # High shelf.
    k = math.tan(math.pi * 1681.974450955533 / rate)
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    q = 0.7071752369554196
    a0 = 1 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    # High-pass.
    k = math.tan(math.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    highpass = (1 / a0, -2 / a0, 1 / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return _biquad(_biquad(x, *shelf), *highpass)


def loudnessDb(pcm, window_seconds=0.05, hop_seconds=0.01, relative_gate_db=20.0):
    """Loudness of the voiced part in dB relative to full scale: the K-weighted mean square over
    the 50 ms windows (10 ms apart) that lie within 20 dB of the loudest window, so leading and
    trailing quiet and the pauses inside a word do not count. The windows overlap so that a short
    word's measure does not depend on where the window grid happens to fall. tests/sound
    measures the decoded files the same way."""
    x = kWeighted(pcm.mono(), pcm.rate)
    n = max(1, int(window_seconds * pcm.rate))
    hop = max(1, int(hop_seconds * pcm.rate))
    running = [0.0]
    for v in x:
        running.append(running[-1] + v * v)
    if len(x) < n:
        energies = [running[-1] / max(1, len(x))]
    else:
        energies = [(running[i + n] - running[i]) / n for i in range(0, len(x) - n + 1, hop)]
    loudest = max(energies)
    if loudest <= 0.0:
        return -200.0
    gate = loudest * 10 ** (-relative_gate_db / 10)
    voiced = [e for e in energies if e >= gate]
    return 10 * math.log10(sum(voiced) / len(voiced))


def peak(pcm):
    return max((abs(s) for s in pcm.samples), default=0.0)


def scaled(pcm, gain):
    return Pcm([s * gain for s in pcm.samples], pcm.rate, pcm.channels)


def dbToGain(db):
    return 10 ** (db / 20)


def frameLevelsDb(pcm, frame_seconds=0.01):
    """RMS of each 10 ms frame in dB relative to the loudest frame (the frame length in samples
    is returned too)."""
    x = pcm.mono()
    n = max(1, int(frame_seconds * pcm.rate))
    rms = [math.sqrt(sum(v * v for v in x[i:i + n]) / n) for i in range(0, len(x), n)]
    top = max(rms, default=0.0)
    if top == 0.0:
        return [], n
    return [amplitudeDb(r / top) for r in rms], n


def speechBounds(pcm, onset_db=-30.0, ramp_db=-45.0, end_db=-40.0):
    """(first, last) sample frames of the speech, or None for a silent clip. The word begins at
    the first 10 ms frame within 30 dB of the loudest, moved back over the soft ramp that leads
    up to it (an "h" or "f"), so that a breath or a click the voice leaves before a stop's silent
    closure is not taken for the start. It ends after the last frame within 40 dB: a final
    stop's burst after its closure, or a fricative's tail, still counts."""
    levels, n = frameLevelsDb(pcm)
    if not levels:
        return None
    first = next(i for i, db in enumerate(levels) if db >= onset_db)
    while first > 0 and levels[first - 1] >= ramp_db:
        first -= 1
    last = max(i for i, db in enumerate(levels) if db >= end_db)
    return first * n, min(pcm.frames(), (last + 1) * n)


def speechSeconds(pcm):
    bounds = speechBounds(pcm)
    return 0.0 if bounds is None else (bounds[1] - bounds[0]) / pcm.rate


def trimmed(pcm, lead_seconds=0.02, release_seconds=0.04):
    """Cuts the silence before and after the speech, keeping a short margin before its start and
    the release after its end (what the voice still has of it: some end inside their last sound)."""
    bounds = speechBounds(pcm)
    if bounds is None:
        return pcm
    first = max(0, bounds[0] - int(lead_seconds * pcm.rate))
    last = min(pcm.frames(), bounds[1] + int(release_seconds * pcm.rate))
    c = pcm.channels
    return Pcm(pcm.samples[first * c:last * c], pcm.rate, c)


def padded(pcm, before_seconds, after_seconds):
    """Digital silence before and after."""
    c = pcm.channels
    before = [0.0] * (int(before_seconds * pcm.rate) * c)
    after = [0.0] * (int(after_seconds * pcm.rate) * c)
    return Pcm(before + list(pcm.samples) + after, pcm.rate, c)


def faded(pcm, in_seconds, out_seconds):
    """Raised-cosine fades at both ends, so a cut never starts or stops on a step."""
    out = list(pcm.samples)
    c = pcm.channels
    frames = pcm.frames()
    fade_in = min(frames, int(in_seconds * pcm.rate))
    fade_out = min(frames, int(out_seconds * pcm.rate))
    for i in range(fade_in):
        g = 0.5 - 0.5 * math.cos(math.pi * i / fade_in)
        for ch in range(c):
            out[i * c + ch] *= g
    for i in range(fade_out):
        g = 0.5 - 0.5 * math.cos(math.pi * i / fade_out)
        for ch in range(c):
            out[(frames - 1 - i) * c + ch] *= g
    return Pcm(out, pcm.rate, c)


def amplitudeDb(value):
    return 20 * math.log10(value) if value > 0 else -200.0
