"""The click of a reached dot: a short wooden "tok" made here, not recorded."""
import math

from . import audio

CLICK_RATE = 44100
CLICK_SECONDS = 0.06
# Quieter than the voices: it confirms a touch, it must not startle.
CLICK_PEAK_DB = -9.0


def clickPcm():
    """Two damped partials (a low body at ~880 Hz gliding slightly down, a brighter one at
    2.1x that dies three times faster) under a 1.5 ms raised-cosine attack: a soft knock with no
    sharp edge, rounded off to exact silence at the end."""
    frames = int(CLICK_SECONDS * CLICK_RATE)
    attack = int(0.0015 * CLICK_RATE)
    samples = []
    phase_body = phase_bright = 0.0
    for i in range(frames):
        t = i / CLICK_RATE
        body_hz = 880.0 * (1.0 - 0.08 * (1.0 - math.exp(-t / 0.01)))
        phase_body += 2 * math.pi * body_hz / CLICK_RATE
        phase_bright += 2 * math.pi * body_hz * 2.1 / CLICK_RATE
        value = math.exp(-t / 0.011) * math.sin(phase_body)
        value += 0.35 * math.exp(-t / 0.0037) * math.sin(phase_bright)
        if i < attack:
            value *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
        samples.append(value)
    pcm = audio.faded(audio.Pcm(samples, CLICK_RATE), 0.0, 0.015)
    return audio.scaled(pcm, audio.dbToGain(CLICK_PEAK_DB) / audio.peak(pcm))
