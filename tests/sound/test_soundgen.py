"""Unit checks of the sound generator's own logic (no synthesiser needed)."""
import math
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "sound"))

from soundgen import audio, jobs, midi, music, programs, score, voices  # noqa: E402
from soundgen.cache import SoundCache  # noqa: E402


class MidiTest(unittest.TestCase):
    def test_variable_length_quantities(self):
        for value, encoded in [(0, "00"), (0x7F, "7f"), (0x80, "8100"), (0x3FFF, "ff7f"),
                               (0x4000, "818000"), (0x0FFFFFFF, "ffffff7f")]:
            self.assertEqual(midi.variableLength(value).hex(), encoded, value)
        with self.assertRaises(ValueError):
            midi.variableLength(0x10000000)

    def test_repeated_note_is_released_before_it_sounds_again(self):
        track = {"channel": 0, "program": 0, "volume": 100, "pan": 64, "reverb": 0,
                 "notes": [(0, 1, 60, 80), (1, 1, 60, 80)]}
        data = midi.smf(120, 4, [track])
        self.assertEqual(data[:4], b"MThd")
        self.assertEqual(int.from_bytes(data[10:12], "big"), 2)  # conductor + one track
        body = data[data.index(b"MTrk", 14) + 8:]
        # Walk the events: every note-on of pitch 60 must find the pitch silent.
        sounding, i = False, 0
        while i < len(body):
            while body[i] & 0x80:
                i += 1
            i += 1
            status = body[i]
            if status == 0xFF:
                break
            size = 2 if status & 0xF0 in (0xC0, 0xD0) else 3
            if status & 0xF0 == 0x90 and body[i + 2] > 0:
                self.assertFalse(sounding, "note-on while the same note still sounds")
                sounding = True
            elif status & 0xF0 == 0x80:
                sounding = False
            i += size


class ScoreTest(unittest.TestCase):
    def test_pitches(self):
        for text, pitch in [("C4", 60), ("A4", 69), ("C#4", 61), ("Bb3", 58), ("c5", 72), ("C-2", None), ("G10", None)]:
            if pitch is None:
                with self.assertRaises(score.ScoreError):
                    score.parsePitch(text, "x")
            else:
                self.assertEqual(score.parsePitch(text, "x"), pitch, text)

    def test_parses_bars_chords_rests_and_sharp_is_not_a_comment(self):
        parsed = score.parseScore(
            "tempo 90\nbeats 3  # three-four\ninstrument lead program=10 channel=0 velocity=70\n"
            "lead | C#5:1.5 D5:0.5 r | C4+E4+G4:3 |\n")
        self.assertEqual(parsed.barCount(), 2)
        notes = parsed.notes("lead", repeat_head_bars=1)
        self.assertEqual([p for _, _, p in notes], [73, 74, 60, 64, 67, 73, 74])
        self.assertEqual(float(notes[-2][0]), 6)  # the repeated head starts after bar 2

    def test_errors_name_the_line_and_the_fault(self):
        header = "tempo 90\nbeats 4\ninstrument a program=1 channel=0 velocity=70\n"
        for text, fault in [(header + "a | C4 D4 E4 |\n", "4: bar 1 of a holds 3 beats"),
                            (header + "b | C4:4 |\n", "4: 'b' is neither"),
                            (header + "a | H4:4 |\n", "not a note"),
                            ("beats 4\ninstrument a program=1 channel=0\n", "needs velocity="),
                            (header + "instrument b program=2 channel=1 velocity=1\n"
                             "a | C4:4 | C4:4 |\nb | C4:4 |\n", "tracks differ in length")]:
            with self.assertRaises(score.ScoreError) as caught:
                score.parseScore(text, "s")
            self.assertIn(fault, str(caught.exception))

    def test_committed_score_is_about_a_minute(self):
        text = (Path(__file__).resolve().parents[2] / "assets/sound/music.score").read_text()
        parsed = score.parseScore(text)
        self.assertTrue(45 <= parsed.barCount() * parsed.beats * 60 / parsed.tempo <= 75)


class LoopTest(unittest.TestCase):
    def test_first_sample_continues_the_last_and_the_head_ends_plain(self):
        rate, loop, tail = 1000, 600, 200
        # A render whose tail differs from its head (the last notes still ring over the repeat).
        render = [math.sin(i * 0.05) + (0.3 if i >= loop else 0.0) for i in range(loop + tail + 50)]
        out = music.loopCrossfaded(audio.Pcm(render, rate), loop, tail)
        self.assertEqual(len(out.samples), loop)
        self.assertEqual(out.samples[0], render[loop])
        self.assertEqual(out.samples[-1], render[loop - 1])
        self.assertAlmostEqual(out.samples[tail - 1], render[tail - 1], delta=2.5 / tail)
        self.assertEqual(out.samples[tail:], render[tail:loop])
        with self.assertRaises(ValueError):
            music.loopCrossfaded(audio.Pcm(render[:loop], rate), loop, tail)


class AudioTest(unittest.TestCase):
    def test_trim_keeps_soft_onsets_and_final_bursts_and_drops_a_click_before_a_closure(self):
        rate = 1000  # 10-sample frames

        def tone(ms, db):
            return [0.5 * audio.dbToGain(db) * math.sin(i * 0.9) for i in range(ms)]

        silence = lambda ms: [0.0] * ms  # noqa: E731
        # A click, a stop's silent closure, a soft "f" leading into the vowel, the closure and
        # faint burst of a final "t".
        word = tone(40, -38) + tone(300, 0) + silence(60) + tone(20, -35)
        pcm = audio.Pcm(silence(200) + tone(30, -36) + silence(150) + word + silence(500), rate)
        cut = audio.trimmed(pcm, lead_seconds=0.02, release_seconds=0.04)
        self.assertEqual(cut.samples, silence(20) + word + silence(40))
        # A voice that stops inside its last sound keeps all of it.
        self.assertEqual(audio.trimmed(audio.Pcm(silence(100) + word, rate), 0.02, 0.04).samples,
                         silence(20) + word)

    def test_loudness_ignores_silence_and_follows_gain(self):
        rate = 22050
        tone = [0.1 * math.sin(2 * math.pi * 1000 * i / rate) for i in range(rate // 2)]
        plain = audio.loudnessDb(audio.Pcm(tone, rate))
        padded = audio.loudnessDb(audio.Pcm([0.0] * rate + tone + [0.0] * rate, rate))
        # Only the frames that straddle the tone's edges differ.
        self.assertAlmostEqual(plain, padded, delta=0.5)
        louder = audio.loudnessDb(audio.scaled(audio.Pcm(tone, rate), 2.0))
        self.assertAlmostEqual(louder - plain, 20 * math.log10(2.0), delta=0.01)


class VoiceTest(unittest.TestCase):
    def test_russian_stress_marks_become_lexicon_entries(self):
        spoken, entries = voices.russianStressEntries("ры+ба-ба+бочка")
        self.assertEqual(spoken, "рыба-бабочка")
        self.assertEqual(entries, ['(lex.add.entry \'("рыба" n (1)))', '(lex.add.entry \'("бабочка" n (1)))'])
        _, entries = voices.russianStressEntries("ё+жик")
        self.assertEqual(entries, ['(lex.add.entry \'("ежик" n (1) t))'])
        self.assertEqual(voices.russianStressEntries("кот")[1], [])
        for bad in ("+кот", 'ко+т"))(system "x', "ca+t"):
            with self.assertRaises(ValueError, msg=bad):
                voices.russianStressEntries(bad)

    def test_lexicon_entries_reach_the_synthesiser_only_as_syllables(self):
        voice = voices.FestivalVoice("en", "v", {"jerboa": "((jh er) 0) ((b ow) 1) ((ax) 0)"})
        spoken, entries = voice.spoken("a jerboa")
        self.assertEqual(entries, ['(lex.add.entry \'("jerboa" n (((jh er) 0) ((b ow) 1) ((ax) 0))))'])
        bad = voices.FestivalVoice("en", "v", {"jerboa": '(jh er) 1)) (system "rm'})
        with self.assertRaises(ValueError):
            bad.spoken("jerboa")


class ProgramsTest(unittest.TestCase):
    def test_missing_program_is_named_with_its_package(self):
        with self.assertRaises(programs.ToolError) as caught:
            programs.require(["sox", "no-such-synth-xyz"] if programs.shutil.which("sox")
                             else ["no-such-synth-xyz"])
        self.assertIn("'no-such-synth-xyz'", str(caught.exception))
        programs.PACKAGES["no-such-synth-xyz"] = "synth-pkg"
        with self.assertRaises(programs.ToolError) as caught:
            programs.run(["no-such-synth-xyz", "x"])
        self.assertIn("install the Debian package 'synth-pkg'", str(caught.exception))

    def test_arguments_reach_the_program_verbatim(self):
        word = "$(touch /tmp/x); `id` 'a' \"b\" *"
        self.assertEqual(programs.run(["printf", "%s", word]).decode(), word)


class FreshnessTest(unittest.TestCase):
    def test_only_changed_missing_or_new_files_are_made_again(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = Path(tmp)
            for name in ("same.mp3", "changed.mp3"):
                (out / name).write_bytes(b"x")
            planned = [jobs.Job(name, "click", None, {"v": 1}, [], "gen")
                       for name in ("same.mp3", "changed.mp3", "deleted.mp3", "new.mp3")]
            manifest = {"same.mp3": {"hash": planned[0].hash}, "changed.mp3": {"hash": "old"},
                        "deleted.mp3": {"hash": planned[2].hash}, "gone.mp3": {"hash": "h"}}
            kept, stale, orphans = jobs.sortedByFreshness(planned, manifest, out)
            self.assertEqual(list(kept), ["same.mp3"])
            self.assertEqual([j.path for j in stale], ["changed.mp3", "deleted.mp3", "new.mp3"])
            self.assertEqual(orphans, ["gone.mp3"])

    def test_hash_follows_words_settings_and_generator(self):
        base = jobs.inputHash("gen", "voice", {"text": "whale", "voice": "a"})
        self.assertEqual(base, jobs.inputHash("gen", "voice", {"voice": "a", "text": "whale"}))
        for other in (jobs.inputHash("gen2", "voice", {"text": "whale", "voice": "a"}),
                      jobs.inputHash("gen", "voice", {"text": "whales", "voice": "a"}),
                      jobs.inputHash("gen", "voice", {"text": "whale", "voice": "b"})):
            self.assertNotEqual(base, other)


class CacheTest(unittest.TestCase):
    def test_a_stored_sound_comes_back_and_a_half_stored_one_does_not(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            cache = SoundCache(root / "cache")
            made = root / "made.mp3"
            made.write_bytes(b"ID3 sound")
            cache.store("abc", made, {"seconds": 0.5})
            self.assertEqual(cache.fetch("abc", root / "out/en/a.mp3"), {"seconds": 0.5})
            self.assertEqual((root / "out/en/a.mp3").read_bytes(), b"ID3 sound")
            # A sound whose entry never got written (the run was killed in between) is not used.
            (root / "cache/def.mp3").write_bytes(b"partial")
            self.assertIsNone(cache.fetch("def", root / "out/b.mp3"))
            self.assertFalse((root / "out/b.mp3").exists())


if __name__ == "__main__":
    unittest.main()
