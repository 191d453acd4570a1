#!/usr/bin/env python3
"""The gallery generator's own parts: reading the preset listing, names and phrases, which settings are heard, the
loudness measurement, the page's escaping and links, the waveform picture, and a whole gallery of the test synth
with presets, whose settings must reach the page. Needs the x86-64 build (the render tool and the test synths) in
TESSALINE_BUILD, default build/x86_64, and sox."""

import math
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools" / "gallery"))
import gallery  # noqa: E402

BUILD = pathlib.Path(os.environ.get("TESSALINE_BUILD", REPO / "build" / "x86_64"))


def png_rows(data):
    """Width, height and the RGB rows of a PNG written by the gallery (no filters, one IDAT)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", data[16:24])
    idat = data.index(b"IDAT")
    length = struct.unpack(">I", data[idat - 4:idat])[0]
    raw = zlib.decompress(data[idat + 4:idat + 4 + length])
    stride = 1 + 3 * width
    assert len(raw) == height * stride
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


class Listing(unittest.TestCase):
    def test_presets_and_their_settings(self):
        presets = gallery.parse_listing("1\t1 Galaxy Bells\n\tS1 Sound\t2\n\tReverb Mix\t32 %\n2\t2\n\n3\t3 Init\n")
        self.assertEqual([p.number for p in presets], [1, 2, 3])
        self.assertEqual(presets[0].settings, [("S1 Sound", "2"), ("Reverb Mix", "32 %")])
        self.assertEqual(presets[1].settings, [])
        for bad in ("\tS1 Sound\t2\n", "x\tname\n", "1\tOne\n\tno value\n"):
            with self.assertRaises(ValueError, msg=bad):
                gallery.parse_listing(bad)

    def test_names_titles_and_phrases(self):
        cases = [  # number, display text, name, title, phrase
            (7, "7 K-pop Bright Arp", "K-pop Bright Arp", "K-pop Bright Arp", "demo"),
            (14, "14 Bass: Sub Deep", "Bass: Sub Deep", "Bass: Sub Deep", "bass"),
            (20, "20 808: Dirty Trap", "808: Dirty Trap", "808: Dirty Trap", "bass"),
            (38, "38 Chip: Arcade Bass", "Chip: Arcade Bass", "Chip: Arcade Bass", "bass"),
            (5, "5 Bassoon Lead", "Bassoon Lead", "Bassoon Lead", "demo"),
            (9, "9", "", "Preset 9", "demo"),
            (3, "Three", "Three", "Three", "demo"),
        ]
        for number, display, name, title, phrase in cases:
            preset = gallery.Preset(number, display)
            self.assertEqual((preset.name, preset.title, preset.phrase), (name, title, phrase), display)
        self.assertEqual(gallery.Preset(4, "4 x").stem, "04")


def stereo_wav(path, parts, rate=48000):
    """A 16-bit stereo WAV file of sine parts: (seconds, amplitude, Hz), the same in both channels."""
    frames = bytearray()
    for seconds, amplitude, hz in parts:
        for i in range(int(seconds * rate)):
            v = int(round(amplitude * math.sin(2 * math.pi * hz * i / rate) * 32767))
            frames += struct.pack("<hh", v, v)
    header = struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " + header + b"data" +
                struct.pack("<I", len(frames)) + frames)


class Loudness(unittest.TestCase):
    def test_k_weighting_at_48k_is_the_published_filter(self):
        shelf, high_pass = gallery.k_weighting(48000)
        published = ((1.53512485958697, -2.69169618940638, 1.19839281085285, 1.0, -1.69065929318241,
                      0.73248077421585), (1.0, -2.0, 1.0, 1.0, -1.99004745483398, 0.99007225036621))
        for ours, theirs in zip((shelf, high_pass), published):
            for a, b in zip(ours, theirs):
                self.assertAlmostEqual(a, b, places=9)

    def test_tones_read_their_level_and_the_gates_leave_out_quiet_parts(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [  # parts (seconds, amplitude, Hz), expected LUFS (None: silence), tolerance
                ([(5, 0.1, 997)], -20.0, 0.1),                      # -20 dBFS in both channels reads -20 LUFS
                ([(5, 0.1, 997), (5, 0.001, 997)], -20.0, 0.3),     # the -60 dBFS half is below the relative gate
                ([(5, 0.1, 997), (5, 0.0, 997)], -20.0, 0.3),       # silence is below the absolute gate
                ([(4, 0.1, 40)], -20.0 - 6.0, 1.0),                 # low tones weigh less (the high pass)
                ([(2, 0.0, 997)], None, 0),
            ]
            for n, (parts, expected, tolerance) in enumerate(cases):
                path = os.path.join(folder, "%d.wav" % n)
                stereo_wav(path, parts)
                measured = gallery.integrated_loudness(path)
                if expected is None:
                    self.assertIsNone(measured, parts)
                else:
                    self.assertAlmostEqual(measured, expected, delta=tolerance, msg=parts)
        self.assertAlmostEqual(gallery.peak_dbfs([0.5, -0.25]), -6.02, places=2)
        self.assertIsNone(gallery.peak_dbfs([0.0, 0.0]))


class HeardSettings(unittest.TestCase):
    def test_switched_off_slots_and_unmixed_effects_are_left_out(self):
        values = {"S1 On": "On", "S1 Sound": "Glass Bell", "S2 On": "Off", "S2 Sound": "Kalimba",
                  "S3 On": "On", "S3 Sound": "Empty", "Chorus Mix": "0", "Phaser Mix": "20", "Delay Mix": "0",
                  "Space": "10", "Reverb Mix": "0", "Rnd Delay Throw": "0", "Drive": "30", "Drive Mix": "0",
                  "Crush Mix": "0"}
        cases = [  # setting, heard
            ("S1 Level", True), ("S2 Sound", False), ("S2 On", False), ("S3 Sound", False), ("S3 On", False),
            ("Chorus Rate", False), ("Chorus Mix", False), ("Phaser Rate", True), ("Delay Time", True),
            ("Reverb Size", True), ("Drive Type", False), ("Drive", False), ("Crush Bits", False),
            ("Cutoff", True), ("Rnd Delay Throw", True),
        ]
        preset = gallery.Preset(2, "2 Two")
        preset.values = values
        preset.settings = [(name, "x") for name, _ in cases]
        self.assertEqual(preset.audible_settings(), [(name, "x") for name, heard in cases if heard])
        # A plug-in without these parameters keeps every setting.
        other = gallery.Preset(1, "1 Plain")
        other.settings = [("S2 On", "Off"), ("Chorus Mix", "0")]
        self.assertEqual(other.audible_settings(), other.settings)

    def test_parameter_listing_after_the_tool_s_own_lines(self):
        listing = ("Preset = 8 Velocity Zones\n"
                   "index name                      label   display                   automatable\n"
                   "0     Preset                            8 Velocity Zones          yes\n"
                   "9     S1 Weight                 %       50                        yes\n"
                   "18    S1 Info                           C3  3.0s  Bell            no\n")
        self.assertEqual(gallery.parse_parameter_list(listing),
                         {"Preset": "8 Velocity Zones", "S1 Weight": "50", "S1 Info": "C3  3.0s  Bell"})
        with self.assertRaises(ValueError):
            gallery.parse_parameter_list("no listing here\n")


class Page(unittest.TestCase):
    def test_texts_are_escaped_and_every_link_is_relative(self):
        preset = gallery.Preset(6, '6 Future R&B <Pluck> "x"')
        preset.settings = [("Cutoff", "1800 Hz"), ("Name<", "a&b")]
        html = gallery.page([preset, gallery.Preset(13, "13 Init")], "version 1")
        self.assertIn("Future R&amp;B &lt;Pluck&gt;", html)
        self.assertIn("Name&lt;", html)
        self.assertIn("a&amp;b", html)
        self.assertNotIn("<Pluck>", html)
        self.assertIn("Every setting at its default.", html)
        for link in ("06-spectrogram.png", "06-waveform.png", "06.flac", "13.flac"):
            self.assertIn('src="%s"' % link, html)
        self.assertNotIn("://", html)
        self.assertNotIn('src="/', html)

    def test_loudness_hidden_settings_and_the_guide_link(self):
        loud = gallery.Preset(3, "3 Loud")
        loud.lufs, loud.peak = -9.04, -0.52
        loud.settings = [("S2 On", "Off"), ("Cutoff", "900 Hz")]
        loud.values = {"S2 On": "Off", "S2 Sound": "Empty"}
        quiet = gallery.Preset(4, "4 Quiet")
        html = gallery.page([loud, quiet], "version 1", "guide.html")
        self.assertIn('data-lufs="-9.0" data-peak="-0.5">-9.0 LUFS integrated, peak -0.5 dBFS', html)
        self.assertIn('data-lufs="" data-peak="">silent', html)
        self.assertIn("900 Hz", html)
        self.assertNotIn(">S2 On<", html)
        self.assertIn("1 setting not heard", html)
        self.assertIn('<a class="guide" href="guide.html">', html)
        self.assertNotIn('class="guide"', gallery.page([quiet], "version 1"))


class Waveform(unittest.TestCase):
    def test_each_channel_in_its_lane_scaled_to_full_scale(self):
        # Left: silence, then full scale; right: half scale throughout.
        frames = 1000
        samples = []
        for i in range(frames):
            samples += [0.0 if i < frames // 2 else (1.0 if i % 2 else -1.0), 0.5 if i % 2 else -0.5]
        width, height, rows = png_rows(gallery.waveform_png(samples, 2, width=100, height=60))
        self.assertEqual((width, height), (100, 60))
        left, right = bytes(gallery.WAVE_COLOURS[0]), bytes(gallery.WAVE_COLOURS[1])

        def painted(y, x, colour):
            return rows[y][3 * x:3 * x + 3] == colour
        lane = height // 2
        self.assertFalse(any(painted(y, 10, left) for y in range(lane) if y != lane // 2))  # silent half
        self.assertTrue(all(painted(y, 90, left) for y in range(1, lane - 1)))             # full scale
        self.assertTrue(painted(lane + lane // 2 - 7, 50, right))                           # half scale
        self.assertFalse(painted(lane + 1, 50, right))


class WholeGallery(unittest.TestCase):
    def test_a_synth_with_presets_gives_its_names_and_settings(self):
        render = BUILD / "tools" / "render" / "tessaline-render"
        synth = BUILD / "tests" / "fixtures" / "TestSynthPresets.so"
        self.assertTrue(render.is_file() and synth.is_file(), "build %s first" % BUILD)
        with tempfile.TemporaryDirectory() as out:
            (pathlib.Path(out) / "keep-me.txt").write_text("not the gallery's")
            subprocess.run([sys.executable, str(REPO / "tools" / "gallery" / "gallery.py"), "--render", str(render),
                            "--plugin", str(synth), "--out", out, "--wait", "0", "--jobs", "2"], check=True,
                           stdout=subprocess.DEVNULL)
            names = sorted(os.listdir(out))
            self.assertEqual(names, ["01-spectrogram.png", "01-waveform.png", "01.flac", "02-spectrogram.png",
                                     "02-waveform.png", "02.flac", "03-spectrogram.png", "03-waveform.png",
                                     "03.flac", "index.html", "keep-me.txt", "presets.txt"])
            html = (pathlib.Path(out) / "index.html").read_text()
            for text in ("Plain", "Quiet Square", "-12.0 dB", "Square", "Every setting at its default.", " LUFS"):
                self.assertIn(text, html)
            self.assertEqual(html.count('<section class="preset"'), 3)


if __name__ == "__main__":
    unittest.main()
