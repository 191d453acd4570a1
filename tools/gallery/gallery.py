#!/usr/bin/env python3
"""Renders every preset of a VST 2.x instrument through tessaline-render and writes a gallery folder: per preset a
FLAC file, a spectrogram and a waveform picture, and an index.html that lists the presets with their settings,
pictures and an audio player each. The page uses relative links only, so it works opened from disk.

Everything comes through the plug-in's VST interface: `tessaline-render --list-presets` names the presets and their
settings, `--set Preset=N` loads one before the phrase plays, and `--set Preset=N --list` shows all its values, so
that the page lists only what sounds: no setting of a slot that is off or empty, none of an effect that is not
mixed in. Bass and 808 presets (a name with the word "Bass" or "808") play the built-in bass line, every other
preset the demo phrase. Each preset's integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks, the
absolute and relative gates) and sample peak are measured from its FLAC file.
"""

import argparse
import array
import concurrent.futures
import html
import math
import os
import re
import struct
import subprocess
import sys
import zlib

WAVE_WIDTH, WAVE_HEIGHT = 800, 120
SPECTROGRAM_WIDTH, SPECTROGRAM_HEIGHT = 800, 257   # sox's axes: time columns, frequency rows
WAVE_BACKGROUND = (20, 22, 30)
WAVE_COLOURS = ((120, 200, 255), (255, 170, 110))   # left, right
WAVE_AXIS = (60, 64, 80)
BASS_NAME = re.compile(r"\b(bass|808)\b", re.IGNORECASE)
OWN_FILES = re.compile(r"^(\d+(\.flac|-spectrogram\.png|-waveform\.png)|index\.html|presets\.txt|screenshot\.png|guide\.html)$")
SLOT_SETTING = re.compile(r"^S(\d) ")
# Effects and when they sound, by the shown values: (names that belong to it, parameters of which one must be above 0
# for it to be heard, further parameters that must all be above 0). An effect at its default is silent.
EFFECTS = (
    (("Drive", "Drive Type", "Drive Tone", "Drive Mix"), ("Drive",), ("Drive Mix",)),
    (("Crush Bits", "Crush Rate", "Crush Mix"), ("Crush Mix",), ()),
    (("Chorus ",), ("Chorus Mix",), ()),
    (("Phaser ",), ("Phaser Mix",), ()),
    (("Delay ",), ("Delay Mix", "Space", "Rnd Delay Throw"), ()),
    (("Reverb ",), ("Reverb Mix", "Space"), ()),
)
LOUDNESS_BLOCK_SECONDS, LOUDNESS_STEP_SECONDS = 0.4, 0.1
ABSOLUTE_GATE_LUFS, RELATIVE_GATE_LU = -70.0, -10.0


class Preset:
    def __init__(self, number, display):
        self.number = number
        self.display = display
        self.settings = []          # (shown name, display text with its label)
        self.values = {}            # every parameter's display text once loaded: shown name -> text
        self.lufs = None            # integrated loudness, None for silence
        self.peak = None            # sample peak in dBFS, None for silence
        prefix = str(number)
        if display == prefix:
            self.name = ""
        elif display.startswith(prefix + " "):
            self.name = display[len(prefix) + 1:].strip()
        else:
            self.name = display.strip()

    @property
    def title(self):
        return self.name or "Preset %d" % self.number

    @property
    def stem(self):
        return "%02d" % self.number

    @property
    def phrase(self):
        return "bass" if BASS_NAME.search(self.name) else "demo"

    def audible_settings(self):
        """The settings that are heard: those of slots that are on and hold a sound, of effects that are mixed in,
        and every other one."""
        return [(name, value) for name, value in self.settings if sounds(name, self.values)]


def leading_number(text):
    match = re.match(r"\s*([-+]?\d+(\.\d+)?)", text or "")
    return float(match.group(1)) if match else None


def sounds(name, values):
    """Whether a setting is heard, given every parameter's shown text; a parameter the plug-in lacks is heard."""
    slot = SLOT_SETTING.match(name)
    if slot:
        on, sound = values.get("S%s On" % slot.group(1)), values.get("S%s Sound" % slot.group(1))
        return on != "Off" and sound != "Empty"
    for members, any_of, all_of in EFFECTS:
        if any(name == m or (m.endswith(" ") and name.startswith(m)) for m in members):
            def above_zero(parameter):
                number = leading_number(values.get(parameter))
                return number is None or number > 0
            known = [p for p in any_of + all_of if p in values]
            if not known:
                return True
            return any(above_zero(p) for p in any_of if p in values) and all(above_zero(p) for p in all_of)
    return True


def parse_parameter_list(text):
    """Reads `--list` output: a header naming the columns, then one parameter per line; shown name -> display.
    Lines before the header (what `--set` printed) are passed over."""
    lines = text.splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith("index") and "display" in line]
    if not starts:
        raise ValueError("unexpected parameter listing")
    lines = lines[starts[0]:]
    header = lines[0]
    name_at, label_at, display_at = header.index("name"), header.index("label"), header.index("display")
    values = {}
    for line in lines[1:]:
        if not line.strip():
            continue
        display = line[display_at:].rstrip()
        display = re.sub(r"\s+(yes|no)$", "", display).strip()
        values[line[name_at:label_at].strip()] = display
    return values


def k_weighting(rate):
    """The two biquads of the BS.1770 K-weighting at a sample rate: (b0, b1, b2, a0, a1, a2) each."""
    k = math.tan(math.pi * 1681.974450955533 / rate)
    q, gain = 0.7071752369554196, 10 ** (3.999843853973347 / 20)
    vb = gain ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ((gain + vb * k / q + k * k) / a0, 2 * (k * k - gain) / a0, (gain - vb * k / q + k * k) / a0,
             1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    k = math.tan(math.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    high_pass = (1.0, -2.0, 1.0, 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0)
    return shelf, high_pass


def audio_rate(path):
    return float(run(["soxi", "-r", path]).decode().strip())


def integrated_loudness(path):
    """Integrated loudness of a stereo file in LUFS, None when every block is below the absolute gate. sox applies
    the K-weighting (at half level, so that nothing clips on the way) and hands the samples over as floats."""
    rate = audio_rate(path)
    command = ["sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-", "vol", "0.5"]
    for stage in k_weighting(rate):
        command += ["biquad"] + ["%.17g" % c for c in stage]
    raw = run(command)
    samples = array.array("f")
    samples.frombytes(raw[:len(raw) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return gated_loudness([samples[0::2], samples[1::2]], rate, 4.0)


def gated_loudness(channels, rate, gain=1.0):
    """BS.1770 gating over K-weighted channels (front left and right, weight 1 each); gain scales the energy."""
    step = int(round(rate * LOUDNESS_STEP_SECONDS))
    per_block = int(round(LOUDNESS_BLOCK_SECONDS / LOUDNESS_STEP_SECONDS))
    frames = min(len(c) for c in channels)
    segments = frames // step
    energy = [0.0] * segments      # summed over the channels
    for c in channels:
        for i in range(segments):
            part = c[i * step:(i + 1) * step]
            energy[i] += sum(x * x for x in part)
    blocks = [gain * sum(energy[j:j + per_block]) / (per_block * step) for j in range(segments - per_block + 1)]

    def lufs(z):
        return -0.691 + 10 * math.log10(z)
    gated = [z for z in blocks if z > 0 and lufs(z) > ABSOLUTE_GATE_LUFS]
    if not gated:
        return None
    threshold = lufs(sum(gated) / len(gated)) + RELATIVE_GATE_LU
    kept = [z for z in gated if lufs(z) > threshold]
    return lufs(sum(kept) / len(kept))


def peak_dbfs(samples):
    peak = max((abs(x) for x in samples), default=0.0)
    return 20 * math.log10(peak) if peak > 0 else None


def parse_listing(text):
    """Reads `--list-presets` output: "N<TAB>display" lines, each followed by "<TAB>name<TAB>value" lines."""
    presets = []
    for line in text.splitlines():
        if not line:
            continue
        if line.startswith("\t"):
            fields = line[1:].split("\t", 1)
            if not presets or len(fields) != 2:
                raise ValueError("unexpected line in the preset listing: %r" % line)
            presets[-1].settings.append((fields[0], fields[1]))
        else:
            number, _, display = line.partition("\t")
            if not number.lstrip("-").isdigit():
                raise ValueError("unexpected line in the preset listing: %r" % line)
            presets.append(Preset(int(number), display))
    return presets


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (command[0], result.returncode,
                                                   result.stderr.decode(errors="replace").strip()))
    return result.stdout


def png_bytes(width, height, pixels):
    """A truecolour PNG from rows of (r, g, b) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b in row:
            raw += bytes((r, g, b))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        chunk(b"IEND", b"")


def waveform_png(samples, channels, width=WAVE_WIDTH, height=WAVE_HEIGHT):
    """Each channel in a lane of its own: per column the lowest and highest sample, drawn as a vertical bar."""
    frames = len(samples) // channels
    lane = height // channels
    pixels = [[WAVE_BACKGROUND] * width for _ in range(height)]
    for c in range(channels):
        top = c * lane
        middle = top + lane // 2
        colour = WAVE_COLOURS[c % len(WAVE_COLOURS)]
        for x in range(width):
            pixels[middle][x] = WAVE_AXIS
        if frames == 0:
            continue
        lane_samples = samples[c::channels]
        for x in range(width):
            start = x * frames // width
            end = max(start + 1, (x + 1) * frames // width)
            column = lane_samples[start:end]
            low, high = max(-1.0, min(column)), min(1.0, max(column))
            half = (lane - 2) / 2.0
            y_top = int(round(middle - high * half))
            y_bottom = int(round(middle - low * half))
            for y in range(max(top, y_top), min(top + lane - 1, y_bottom) + 1):
                pixels[y][x] = colour
    return png_bytes(width, height, pixels)


def render_preset(render, plugin, preset, out_dir, wait):
    audio = os.path.join(out_dir, preset.stem + ".flac")
    command = [render, "--set", "Preset=%d" % preset.number, "--wait", str(wait), "--" + preset.phrase,
               "--out", audio]
    listing = [render, "--set", "Preset=%d" % preset.number, "--list"]
    if plugin:
        command[1:1] = ["--plugin", plugin]
        listing[1:1] = ["--plugin", plugin]
    preset.values = parse_parameter_list(run(listing).decode("utf-8", errors="replace"))
    run(command)
    run(["sox", audio, "-n", "remix", "-", "spectrogram", "-x", str(SPECTROGRAM_WIDTH), "-y",
         str(SPECTROGRAM_HEIGHT), "-t", "%d %s" % (preset.number, preset.title), "-c", "Tessaline",
         "-o", os.path.join(out_dir, preset.stem + "-spectrogram.png")])
    raw = run(["sox", audio, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-"])
    samples = array.array("f")
    samples.frombytes(raw[:len(raw) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    with open(os.path.join(out_dir, preset.stem + "-waveform.png"), "wb") as f:
        f.write(waveform_png(samples, 2))
    preset.peak = peak_dbfs(samples)
    preset.lufs = integrated_loudness(audio)


PAGE_STYLE = """
body { font-family: "DejaVu Sans", sans-serif; background: #101218; color: #e4e6ee; margin: 0; padding: 24px; }
h1 { font-weight: normal; margin: 0 0 4px; }
p.about { color: #9aa0b4; margin: 0 0 20px; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(560px, 1fr)); gap: 18px; }
section.preset { background: #1a1d27; border-radius: 8px; padding: 14px; }
h2 { font-size: 18px; margin: 0 0 8px; font-weight: normal; }
h2 .number { color: #7fa8ff; margin-right: 8px; }
h2 .phrase { float: right; font-size: 12px; color: #9aa0b4; }
ul.settings { columns: 2; column-gap: 18px; list-style: none; padding: 0; margin: 8px 0 0; font-size: 13px; }
ul.settings li { display: flex; justify-content: space-between; gap: 8px; break-inside: avoid;
                 border-bottom: 1px solid #262a37; padding: 1px 0; }
ul.settings .value { color: #ffd27f; text-align: right; }
p.loudness { font-size: 13px; color: #b8f0c0; margin: 4px 0; }
p.hidden { font-size: 12px; color: #9aa0b4; margin: 6px 0 0; }
a { color: #7fa8ff; }
p.defaults { font-size: 13px; color: #9aa0b4; margin: 8px 0 0; }
img { display: block; width: 100%; height: auto; margin: 6px 0; }
audio { width: 100%; }
"""


def loudness_text(lufs, peak):
    if lufs is None:
        return "silent"
    return "%.1f LUFS integrated, peak %.1f dBFS" % (lufs, peak) if peak is not None else "%.1f LUFS" % lufs


def page(presets, version, guide=None):
    guide_text = (' What every parameter does: <a class="guide" href="%s">the guide</a>.' % html.escape(guide)
                  if guide else "")
    parts = ["<!DOCTYPE html>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
             "<title>Tessaline preset gallery</title>", "<style>" + PAGE_STYLE + "</style>", "</head>", "<body>",
             "<h1>Tessaline preset gallery</h1>",
             '<p class="about">%d presets, %s. Each plays four bars at 120 bpm: the bass and 808 presets a bass '
             "line, the others the demo phrase. Settings are those that differ from the registered defaults, "
             "without those that are not heard (slots that are off or empty, effects that are not mixed in). "
             "Loudness is integrated over the whole phrase (ITU-R BS.1770), with the highest sample.%s"
             "</p>" % (len(presets), html.escape(version), guide_text),
             "<main>"]
    for p in presets:
        e = html.escape
        parts.append('<section class="preset" id="preset-%d" data-number="%d">' % (p.number, p.number))
        parts.append('<h2><span class="number">%d</span><span class="name">%s</span>'
                     '<span class="phrase">%s</span></h2>' % (p.number, e(p.title),
                                                              "bass line" if p.phrase == "bass" else "demo phrase"))
        parts.append('<img class="spectrogram" src="%s-spectrogram.png" alt="Spectrogram of %s">' %
                     (p.stem, e(p.title)))
        parts.append('<img class="waveform" src="%s-waveform.png" width="%d" height="%d" alt="Waveform of %s">' %
                     (p.stem, WAVE_WIDTH, WAVE_HEIGHT, e(p.title)))
        parts.append('<audio controls preload="metadata" src="%s.flac"></audio>' % p.stem)
        parts.append('<p class="loudness" data-lufs="%s" data-peak="%s">%s</p>' % (
            "" if p.lufs is None else "%.1f" % p.lufs, "" if p.peak is None else "%.1f" % p.peak,
            e(loudness_text(p.lufs, p.peak))))
        heard = p.audible_settings()
        if heard:
            parts.append('<ul class="settings">')
            for name, value in heard:
                parts.append('<li><span class="name">%s</span><span class="value">%s</span></li>' % (e(name), e(value)))
            parts.append("</ul>")
        elif not p.settings:
            parts.append('<p class="defaults">Every setting at its default.</p>')
        unheard = len(p.settings) - len(heard)
        if unheard:
            parts.append('<p class="hidden">%d setting%s not heard (switched-off slots, effects not mixed in) not '
                         "shown.</p>" % (unheard, "" if unheard == 1 else "s"))
        parts.append("</section>")
    parts += ["</main>", "</body>", "</html>", ""]
    return "\n".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--render", required=True, help="the tessaline-render tool")
    parser.add_argument("--plugin", help="the plug-in (default: the one built with the tool)")
    parser.add_argument("--out", required=True, help="the gallery folder")
    parser.add_argument("--version", default="", help="the version shown on the page")
    parser.add_argument("--guide", help="the link to the guide, relative to the page (for example guide.html)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="renders at once")
    parser.add_argument("--wait", type=float, default=0.3,
                        help="seconds the plug-in gets to load a preset's sounds before the phrase plays")
    args = parser.parse_args()

    listing_command = [args.render, "--list-presets"] + (["--plugin", args.plugin] if args.plugin else [])
    listing = run(listing_command).decode("utf-8", errors="replace")
    presets = parse_listing(listing)
    if not presets:
        sys.exit("gallery: the plug-in lists no presets")

    os.makedirs(args.out, exist_ok=True)
    for name in os.listdir(args.out):
        if OWN_FILES.match(name):
            os.remove(os.path.join(args.out, name))
    with open(os.path.join(args.out, "presets.txt"), "w", encoding="utf-8") as f:
        f.write(listing)

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        jobs = {pool.submit(render_preset, args.render, args.plugin, p, args.out, args.wait): p for p in presets}
        for job in concurrent.futures.as_completed(jobs):
            try:
                job.result()
            except Exception as error:  # report every preset that failed, not only the first
                failures.append("preset %d: %s" % (jobs[job].number, error))
    if failures:
        sys.exit("gallery: " + "\ngallery: ".join(sorted(failures)))

    with open(os.path.join(args.out, "index.html"), "w", encoding="utf-8") as f:
        f.write(page(presets, args.version or "this build", args.guide))
    print("gallery: %d presets in %s" % (len(presets), os.path.join(args.out, "index.html")))


if __name__ == "__main__":
    main()
