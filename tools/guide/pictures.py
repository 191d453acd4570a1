#!/usr/bin/env python3
"""Draws the guide's pictures from the instrument itself: every curve and grid is measured from audio that the
plug-in renders through its VST interface (tessaline-render), nothing is drawn from formulas.

  lfo-shapes.png       LFO A on the mod matrix's "Level" destination, one held note per shape: the output's
                       level against the same note unmodulated, in dB, scaled back to the LFO's -1..+1
  filter-types.png     white noise through each filter type at 1000 Hz and 50 % resonance: the spectrum
                       against the unfiltered noise's
  pick-modes.png       sixteen notes (rising keys and velocities) per pick mode, four slots panned apart: the
                       slot that played each note, read from the note's left-right balance

    pictures.py --render TESSALINE_RENDER --out DIR
"""

import argparse
import array
import cmath
import math
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

RATE = 44100
BACKGROUND = (255, 255, 255)
GRID = (222, 222, 228)
AXIS = (150, 150, 160)
INK = (30, 30, 40)
CURVE = (40, 90, 200)
SLOT_COLOURS = ((66, 133, 244), (234, 67, 53), (251, 188, 5), (52, 168, 83))
FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Init with slot 1 alone on one plain, steady sound; the limiter off so that the measured levels are the
# instrument's own.
PLAIN = ["Preset=13", "S1 Sound=3", "S2 On=0", "S3 On=0", "S4 On=0", "Limiter=0", "Release=5"]
LFO_SHAPES = ["Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random", "Smooth Rnd"]
FILTER_TYPES = ["Low Pass", "Low Pass 24", "Band Pass", "High Pass", "Notch", "Vowel"]
PICK_MODES = ["Random", "No Repeat", "Shuffle", "Cycle Up", "Cycle Down", "Ping-Pong", "Weighted",
              "Velocity Zones", "Key Zones", "Drunk Walk", "Bar Shuffle"]
PICK_PANS = (-100, -33, 33, 100)           # slot 1 hard left ... slot 4 hard right
PICK_WEIGHTS = (70, 20, 5, 5)
PICK_NOTES = 16


def font(size):
    try:
        return ImageFont.truetype(FONT_PATH, size)
    except OSError:
        return ImageFont.load_default()


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(command[:2]), result.stderr.decode(errors="replace")))


def midi_file(path, notes, ticks_per_beat=480):
    """A format-0 Standard MIDI File at 120 bpm; notes are (start beat, length in beats, key, velocity)."""
    events = []
    for start, length, key, velocity in notes:
        events.append((round(start * ticks_per_beat), 1, bytes((0x90, key, velocity))))
        events.append((round((start + length) * ticks_per_beat), 0, bytes((0x80, key, 0))))
    events.sort(key=lambda e: (e[0], e[1]))
    track, now = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20"), 0   # tempo 500000 us per beat
    for tick, _, message in events:
        delta, now = tick - now, tick
        stack = [delta & 0x7F]
        while delta > 0x7F:
            delta >>= 7
            stack.append(0x80 | (delta & 0x7F))
        track += bytes(reversed(stack)) + message
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_beat) + b"MTrk" + struct.pack(">I", len(track)))
        f.write(track)


def read_float_wav(path):
    """The left and right channels of a 32-bit float stereo WAV file written by the render tools."""
    data = open(path, "rb").read()
    position = 12
    while position + 8 <= len(data):
        kind, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        if kind == b"data":
            samples = array.array("f")
            samples.frombytes(data[position + 8:position + 8 + size // 4 * 4])
            if sys.byteorder != "little":
                samples.byteswap()
            return samples[0::2], samples[1::2]
        position += 8 + size + (size & 1)
    raise ValueError("no data in " + path)


def render(tool, sets, midi, out, block=512):
    command = [tool, "--midi", midi, "--out", out, "--wait", "0.4", "--tail", "0.2", "--block", str(block)]
    for s in sets:
        command += ["--set", s]
    run(command)
    return read_float_wav(out)


def white_noise_wav(path, seconds=2.5, amplitude=0.25):
    """Mono 16-bit white noise from a fixed seed, so every run measures the same input."""
    state, frames = 12345, bytearray()
    for _ in range(int(seconds * RATE)):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        frames += struct.pack("<h", int((state / 0x7FFFFFFF * 2 - 1) * amplitude * 32767))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) + b"data" + struct.pack("<I", len(frames)))
        f.write(frames)


def fft(x):
    n = len(x)
    if n == 1:
        return list(x)
    even, odd = fft(x[0::2]), fft(x[1::2])
    twiddled = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [even[k] + twiddled[k] for k in range(n // 2)] + [even[k] - twiddled[k] for k in range(n // 2)]


def power_spectrum(samples, start, end, size=1024):
    """Averaged periodogram with a Hann window over samples[start:end]."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / size) for i in range(size)]
    total, count = [0.0] * (size // 2), 0
    for offset in range(start, end - size, size // 2):
        spectrum = fft([samples[offset + i] * window[i] for i in range(size)])
        for k in range(size // 2):
            total[k] += abs(spectrum[k]) ** 2
        count += 1
    return [t / max(count, 1) for t in total]


def save(image, path):
    image.convert("P", palette=Image.ADAPTIVE, colors=48).save(path, optimize=True)


def panel_frame(draw, box, title, small):
    x0, y0, x1, y1 = box
    draw.rectangle(box, outline=AXIS)
    draw.text((x0 + 4, y0 - 17), title, fill=INK, font=small)


def lfo_shapes(render_tool, work, out):
    midi = os.path.join(work, "held.mid")
    midi_file(midi, [(0, 3.2, 60, 100)])
    base = PLAIN + ["Level=-15", "Mod 1 Dest=Level", "Mod 1 Amount=50", "LFO A Rate=2"]
    block = 64
    reference, _ = render(render_tool, base + ["Mod 1 Source=Off"], midi, os.path.join(work, "ref.wav"), block)
    seconds, blocks = 1.5, int(1.5 * RATE) // block
    width, height, columns = 210, 90, 4
    image = Image.new("RGB", (columns * (width + 20) + 10, 2 * (height + 34) + 6), BACKGROUND)
    draw, small = ImageDraw.Draw(image), font(12)
    for n, shape in enumerate(LFO_SHAPES):
        left, _ = render(render_tool, base + ["Mod 1 Source=LFO A", "LFO A Shape=" + shape], midi,
                         os.path.join(work, "lfo.wav"), block)
        values = []
        for b in range(blocks):
            part = slice(b * block, (b + 1) * block)
            ours = sum(abs(v) for v in left[part])
            theirs = sum(abs(v) for v in reference[part])
            # Level moves by 21 dB per unit of the LFO: half the 42 dB range at an amount of 50 %.
            values.append(20 * math.log10(ours / theirs) / 21 if ours > 0 and theirs > 0 else 0.0)
        x0, y0 = 10 + (n % columns) * (width + 20), 24 + (n // columns) * (height + 34)
        box = (x0, y0, x0 + width, y0 + height)
        middle = y0 + height / 2
        for cycle in range(1, 3):
            x = x0 + width * cycle / (seconds * 2)
            draw.line((x, y0, x, y0 + height), fill=GRID)
        draw.line((x0, middle, x0 + width, middle), fill=GRID)
        points = [(x0 + width * i / len(values), middle - v * (height / 2 - 4)) for i, v in enumerate(values)]
        draw.line(points, fill=CURVE, width=2)
        panel_frame(draw, box, shape, small)
    save(image, os.path.join(out, "lfo-shapes.png"))


def filter_types(render_tool, work, out):
    # The noise is the only file of a data folder of its own, so it is library entry 49, after the built-in sounds.
    folder = os.path.join(work, "data", "Content", "Samples")
    os.makedirs(folder, exist_ok=True)
    white_noise_wav(os.path.join(folder, "noise.wav"))
    with open(os.path.join(folder, "tessaline_index.txt"), "w") as f:
        f.write("noise.wav\tFX\t60\n")
    midi = os.path.join(work, "noise.mid")
    midi_file(midi, [(0, 4.4, 60, 100)])
    common = ["Preset=13", "S1 Sound=49", "S2 On=0", "S3 On=0", "S4 On=0", "Limiter=0", "Cutoff=1000",
              "Resonance=50", "Filter Vel=0", "Release=5"]
    environment = dict(os.environ, MPC_PLUGIN_FOLDER=os.path.join(work, "data"))

    def spectrum(filter_type):
        wav = os.path.join(work, "filtered.wav")
        command = [render_tool, "--midi", midi, "--out", wav, "--wait", "1", "--tail", "0.1"]
        for s in common + ["Filter Type=" + filter_type]:
            command += ["--set", s]
        # The slot may still read "Scanning..." when it is set; the worker loads the file once the scan is done,
        # well within the wait.
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        shown = result.stdout.decode(errors="replace")
        if result.returncode != 0 or not ("S1 Sound = noise" in shown or "S1 Sound = Scanning..." in shown):
            raise RuntimeError("the noise did not play: %s" % (shown + result.stderr.decode(errors="replace")))
        left, _ = read_float_wav(wav)
        start, end = int(0.1 * RATE), int(2.1 * RATE)
        if sum(x * x for x in left[start:end]) / (end - start) < 1e-6:
            raise RuntimeError("the noise did not play (silence) with Filter Type=" + filter_type)
        return power_spectrum(left, start, end)

    reference = spectrum("Off")
    low, high, floor, ceiling = 40.0, 16000.0, -42.0, 18.0
    width, height, columns = 270, 130, 3
    image = Image.new("RGB", (columns * (width + 24) + 14, 2 * (height + 40) + 20), BACKGROUND)
    draw, small, tiny = ImageDraw.Draw(image), font(12), font(10)
    bin_hz = RATE / 1024
    for n, filter_type in enumerate(FILTER_TYPES):
        response = spectrum(filter_type)
        x0, y0 = 14 + (n % columns) * (width + 24), 24 + (n // columns) * (height + 40)
        box = (x0, y0, x0 + width, y0 + height)

        def x_of(hz):
            return x0 + width * math.log(hz / low) / math.log(high / low)

        def y_of(db):
            return y0 + height * (ceiling - max(floor, min(ceiling, db))) / (ceiling - floor)
        for hz in (100, 1000, 10000):
            draw.line((x_of(hz), y0, x_of(hz), y0 + height), fill=GRID)
            draw.text((x_of(hz) + 2, y0 + height + 1), "%dk" % (hz // 1000) if hz >= 1000 else "%d" % hz,
                      fill=AXIS, font=tiny)
        for db in (-36, -24, -12, 0, 12):
            draw.line((x0, y_of(db), x0 + width, y_of(db)), fill=AXIS if db == 0 else GRID)
        points = []
        for k in range(1, len(reference)):
            hz = k * bin_hz
            if low <= hz <= high and reference[k] > 0:
                points.append((x_of(hz), y_of(10 * math.log10(max(response[k], 1e-30) / reference[k]))))
        draw.line(points, fill=CURVE, width=2)
        panel_frame(draw, box, filter_type, small)
    save(image, os.path.join(out, "filter-types.png"))


def pick_modes(render_tool, work, out):
    midi = os.path.join(work, "picks.mid")
    notes = [(i * 0.5, 0.3, 36 + 3 * i, 8 + 7 * i) for i in range(PICK_NOTES)]   # rising keys and velocities
    midi_file(midi, notes)
    base = ["Preset=13", "Limiter=0", "Release=5", "Velocity=0", "Change Every=Note"]
    for slot in range(4):
        base += ["S%d Sound=3" % (slot + 1), "S%d Pan=%d" % (slot + 1, PICK_PANS[slot]),
                 "S%d Weight=%d" % (slot + 1, PICK_WEIGHTS[slot])]
    cell, label_width = 26, 130
    image = Image.new("RGB", (label_width + PICK_NOTES * cell + 10, len(PICK_MODES) * cell + 28), BACKGROUND)
    draw, small = ImageDraw.Draw(image), font(12)
    for i in range(PICK_NOTES):
        draw.text((label_width + i * cell + 7, 4), "%d" % (i + 1), fill=AXIS, font=font(10))
    for row, mode in enumerate(PICK_MODES):
        left, right = render(render_tool, base + ["Pick Mode=" + mode], midi, os.path.join(work, "pick.wav"))
        y = 20 + row * cell
        draw.text((6, y + 6), mode, fill=INK, font=small)
        for i, (start, _, _, _) in enumerate(notes):
            first = int(start * 0.5 * RATE)
            part = slice(first, first + int(0.12 * RATE))
            energy_left = sum(v * v for v in left[part])
            energy_right = sum(v * v for v in right[part])
            if energy_left + energy_right <= 0:
                continue
            # The constant-power pan puts the fraction (pan + 1) / 2 of a note's energy on the right.
            slot = round(energy_right / (energy_left + energy_right) * 3)
            x = label_width + i * cell
            draw.rectangle((x + 1, y + 1, x + cell - 2, y + cell - 2), fill=SLOT_COLOURS[slot])
            draw.text((x + 9, y + 6), "%d" % (slot + 1), fill=(255, 255, 255), font=small)
    save(image, os.path.join(out, "pick-modes.png"))


ARP_MODES = ["Up", "Down", "Up-Down", "Down-Up", "Random", "As Played", "Converge", "Diverge", "Pinky", "Thumb",
             "Chip Trill"]
ARP_CHORD = (60, 67, 64)          # C3, G3, E3, pressed in this order
ARP_STEPS = 16
STEP_TYPES = ["On", "Accent", "Tie", "Rest", "Oct +", "Oct -", "Ratchet", "Fifth"]


def midi_note_of(samples, start, length):
    """The note of a plain square wave from its zero crossings, None for silence."""
    part = samples[start:start + length]
    if max((abs(x) for x in part), default=0.0) < 1e-4:
        return None
    crossings = [i for i in range(1, len(part)) if (part[i - 1] < 0) != (part[i] < 0)]
    if len(crossings) < 3:
        return None
    hz = (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / RATE)
    return 69 + 12 * math.log2(hz / 440)


def arp_modes(render_tool, work, out):
    """Each mode over a held C, E, G (pressed C, G, E) with two octaves: the note of every step, read back by its
    pitch, drawn as a piano roll."""
    midi = os.path.join(work, "chord.mid")
    seconds_per_step = 0.25                                   # 1/8 at 120 bpm
    midi_file(midi, [(0.001 * k, ARP_STEPS * 0.5, key, 100) for k, key in enumerate(ARP_CHORD)])
    base = PLAIN + ["Arp On=1", "Arp Rate=1/8", "Arp Octaves=2", "Arp Gate=60"]
    low, high = 58, 82
    cell_w, cell_h, label_width = 24, 3, 90
    row_h = (high - low + 1) * cell_h + 8
    image = Image.new("RGB", (label_width + ARP_STEPS * cell_w + 10, len(ARP_MODES) * row_h + 10), BACKGROUND)
    draw, small = ImageDraw.Draw(image), font(12)
    for row, mode in enumerate(ARP_MODES):
        left, _ = render(render_tool, base + ["Arp Mode=" + mode], midi, os.path.join(work, "arp.wav"))
        y0 = 6 + row * row_h
        draw.text((6, y0 + row_h / 2 - 9), mode, fill=INK, font=small)
        draw.rectangle((label_width, y0, label_width + ARP_STEPS * cell_w, y0 + row_h - 8), outline=GRID)
        for octave_c in (60, 72):
            y = y0 + (high - octave_c) * cell_h + cell_h
            draw.line((label_width, y, label_width + ARP_STEPS * cell_w, y), fill=GRID)
        for step in range(ARP_STEPS):
            note = midi_note_of(left, int((step * seconds_per_step + 0.02) * RATE), int(0.08 * RATE))
            if note is None:
                continue
            key = int(round(note))
            y = y0 + (high - min(max(key, low), high)) * cell_h
            x = label_width + step * cell_w
            draw.rectangle((x + 2, y, x + cell_w - 3, y + cell_h), fill=CURVE)
    save(image, os.path.join(out, "arp-modes.png"))


def step_types(render_tool, work, out):
    """One held C3 through a pattern of every step type: the output's level over time, step by step."""
    midi = os.path.join(work, "one.mid")
    midi_file(midi, [(0, len(STEP_TYPES) * 0.5, 60, 100)])
    sets = PLAIN + ["Arp On=1", "Arp Rate=1/8", "Arp Steps=%d" % len(STEP_TYPES), "Arp Gate=100",
                    "Arp Accent=60", "Arp Ratchet=3"]
    sets += ["Arp Step %d=%s" % (i + 1, t) for i, t in enumerate(STEP_TYPES)]
    left, _ = render(render_tool, sets, midi, os.path.join(work, "steps.wav"))
    step_w, height, top = 100, 80, 20
    image = Image.new("RGB", (len(STEP_TYPES) * step_w + 20, height + top + 24), BACKGROUND)
    draw, small = ImageDraw.Draw(image), font(12)
    window = int(0.004 * RATE)
    seconds = len(STEP_TYPES) * 0.25
    levels = [max((abs(x) for x in left[i:i + window]), default=0.0)
              for i in range(0, int(seconds * RATE), window)]
    peak = max(levels) or 1.0
    for i, name in enumerate(STEP_TYPES):
        x = 10 + i * step_w
        draw.line((x, top, x, top + height), fill=GRID)
        draw.text((x + 6, 2), name, fill=INK, font=small)
        note = midi_note_of(left, int((i * 0.25 + 0.02) * RATE), int(0.08 * RATE))
        if note is not None and name != "Tie":
            draw.text((x + 6, top + height + 4), NOTE_NAMES[int(round(note)) % 12] + str(int(round(note)) // 12 - 2),
                      fill=AXIS, font=small)
    points = [(10 + len(STEP_TYPES) * step_w * k / len(levels), top + height - height * v / peak)
              for k, v in enumerate(levels)]
    draw.line((10, top + height, 10 + len(STEP_TYPES) * step_w, top + height), fill=AXIS)
    draw.line(points, fill=CURVE, width=2)
    save(image, os.path.join(out, "step-types.png"))


NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--render", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="guide-pictures-") as work:
        lfo_shapes(args.render, work, args.out)
        filter_types(args.render, work, args.out)
        pick_modes(args.render, work, args.out)
        arp_modes(args.render, work, args.out)
        step_types(args.render, work, args.out)
    for name in sorted(os.listdir(args.out)):
        print("wrote %s (%d bytes)" % (os.path.join(args.out, name), os.path.getsize(os.path.join(args.out, name))))


if __name__ == "__main__":
    main()
