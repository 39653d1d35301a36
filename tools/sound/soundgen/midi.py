"""A Standard MIDI File writer (format 1), byte by byte: only what the score needs."""
import struct

TICKS_PER_BEAT = 480


def variableLength(value):
    """MIDI's variable-length quantity: 7 bits a byte, most significant first, high bit set on
    every byte but the last."""
    if value < 0 or value > 0x0FFFFFFF:
        raise ValueError(f"sound: MIDI delta time out of range: {value}")
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def _chunk(kind, body):
    return kind + struct.pack(">I", len(body)) + body


def _track(events):
    """events: (tick, order, bytes); sorted by tick, then order, so note-offs at a tick go before
    the note-ons at that tick and a repeated note is not cut by its own release."""
    body = bytearray()
    now = 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        body += variableLength(tick - now) + data
        now = tick
    body += variableLength(0) + b"\xff\x2f\x00"
    return _chunk(b"MTrk", bytes(body))


def smf(tempo_bpm, beats_per_bar, tracks, end_beat=0):
    """The file's bytes. tracks: list of dicts with channel, program, volume, pan, reverb and
    notes [(start beat, length in beats, pitch, velocity)]. The conductor track lasts until
    end_beat at least, so a player keeps running (and notes keep ringing) until then."""
    micros = round(60_000_000 / tempo_bpm)
    conductor = [(0, 0, b"\xff\x51\x03" + micros.to_bytes(3, "big")),
                 (0, 0, bytes([0xFF, 0x58, 0x04, beats_per_bar, 2, 24, 8]))]
    if end_beat:
        # A harmless text event marks how long the conductor runs.
        conductor.append((round(end_beat * TICKS_PER_BEAT), 0, b"\xff\x01\x01."))
    chunks = [_track(conductor)]
    for track in tracks:
        ch = track["channel"]
        events = [(0, 0, bytes([0xC0 | ch, track["program"]])),
                  (0, 0, bytes([0xB0 | ch, 7, track["volume"]])),
                  (0, 0, bytes([0xB0 | ch, 10, track["pan"]])),
                  (0, 0, bytes([0xB0 | ch, 91, track["reverb"]])),
                  (0, 0, bytes([0xB0 | ch, 93, 0]))]
        for start, length, pitch, velocity in track["notes"]:
            on = round(start * TICKS_PER_BEAT)
            off = max(on + 1, round((start + length) * TICKS_PER_BEAT) - 1)
            events.append((on, 2, bytes([0x90 | ch, pitch, velocity])))
            events.append((off, 1, bytes([0x80 | ch, pitch, 0])))
        chunks.append(_track(events))
    header = _chunk(b"MThd", struct.pack(">HHH", 1, len(chunks), TICKS_PER_BEAT))
    return header + b"".join(chunks)
