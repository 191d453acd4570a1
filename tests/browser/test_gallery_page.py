#!/usr/bin/env python3
"""The gallery generator's own parts: reading the preset listing, names and phrases, the page's escaping and
links, the waveform picture, and a whole gallery of the test synth with presets, whose settings must reach the
page. Needs the x86-64 build (the render tool and the test synths) in TESSALINE_BUILD, default build/x86_64."""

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
            for text in ("Plain", "Quiet Square", "-12.0 dB", "Square", "Every setting at its default."):
                self.assertIn(text, html)
            self.assertEqual(html.count('<section class="preset"'), 3)


if __name__ == "__main__":
    unittest.main()
