#!/usr/bin/env python3
"""Writes the samples of a SoundFont 2 bank as WAV files with the root each one is known to have.

The root of a sample is the MIDI note at which it sounds at its own pitch: the sample header's original pitch
(or the instrument zone's overriding root key where one is set), less the cents the bank adds on playback to
bring the sample to the key: the header's pitch correction and the zones' fine tuning. Coarse tuning is left out:
banks use it to transpose a sound on purpose (an organ stop an octave down), which says nothing about the
recording.

Each sample is written once, as a mono 16-bit file at its own rate, into the folder of the General MIDI family
of the first melodic preset that plays it (drum kits, bank 128, are left out). A manifest, one line per file
(path, known root, family, preset, whether the pitch follows the keys), goes to MANIFEST.

    sf2_samples.py BANK.sf2 OUT_FOLDER MANIFEST [--families Piano,Bass,...] [--limit N]
"""
import argparse
import os
import re
import struct
import sys
import wave

FAMILIES = ["Piano", "Chromatic Percussion", "Organ", "Guitar", "Bass", "Strings", "Ensemble", "Brass", "Reed",
            "Pipe", "Synth Lead", "Synth Pad", "Synth Effects", "Ethnic", "Percussive", "Sound Effects"]

GEN_INSTRUMENT = 41
GEN_FINE_TUNE = 52
GEN_SAMPLE_ID = 53
GEN_SCALE_TUNING = 56
GEN_ROOT_KEY = 58
SAMPLE_RIGHT = 2
SAMPLE_ROM = 0x8000
UNPITCHED = 255


def chunks(data, offset, end):
    while offset + 8 <= end:
        cid, size = struct.unpack_from("<4sI", data, offset)
        yield cid, offset + 8, size
        offset += 8 + size + (size & 1)


def read_bank(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"sfbk":
        raise ValueError(path + ": not a SoundFont 2 bank")
    smpl = None
    pdta = {}
    for cid, start, size in chunks(data, 12, len(data)):
        if cid != b"LIST":
            continue
        kind = data[start:start + 4]
        for sub, s, n in chunks(data, start + 4, start + size):
            if kind == b"sdta" and sub == b"smpl":
                smpl = (s, n)
            elif kind == b"pdta":
                pdta[sub.decode("latin-1")] = data[s:s + n]
    return data, smpl, pdta


def records(blob, fmt):
    size = struct.calcsize(fmt)
    return [struct.unpack_from(fmt, blob, i) for i in range(0, len(blob) - size + 1, size)]


def zones(headers, bags, gens, bag_index):
    """Per header (the terminal one excluded): its list of zones, each a dict generator -> signed amount."""
    result = []
    for h in range(len(headers) - 1):
        zone_list = []
        for b in range(headers[h][bag_index], headers[h + 1][bag_index]):
            g0, g1 = bags[b][0], bags[b + 1][0]
            zone = {}
            for oper, amount in gens[g0:g1]:
                zone[oper] = amount
            zone_list.append(zone)
        result.append(zone_list)
    return result


def split_global(zone_list, terminal_gen):
    """A first zone without the terminal generator is the global zone of its header."""
    if zone_list and terminal_gen not in zone_list[0]:
        return zone_list[0], zone_list[1:]
    return {}, zone_list


def clean_name(raw):
    name = raw.split(b"\0", 1)[0].decode("latin-1").strip()
    name = re.sub(r"[^A-Za-z0-9 #()+,._-]", "_", name)
    return name or "sample"


def extract(bank, out_folder, families=None, limit=None):
    data, smpl, pdta = read_bank(bank)
    phdr = records(pdta["phdr"], "<20sHHHIII")
    pbag = records(pdta["pbag"], "<HH")
    pgen = records(pdta["pgen"], "<Hh")
    inst = records(pdta["inst"], "<20sH")
    ibag = records(pdta["ibag"], "<HH")
    igen = records(pdta["igen"], "<Hh")
    shdr = records(pdta["shdr"], "<20sIIIIIBbHH")
    preset_zones = zones(phdr, pbag, pgen, 3)
    inst_zones = zones(inst, ibag, igen, 1)

    seen = {}
    order = sorted(range(len(phdr) - 1), key=lambda p: (phdr[p][2], phdr[p][1]))
    for p in order:
        program, bank_number = phdr[p][1], phdr[p][2]
        if bank_number != 0:
            continue
        p_global, p_list = split_global(preset_zones[p], GEN_INSTRUMENT)
        for pz in p_list:
            i = pz.get(GEN_INSTRUMENT)
            if i is None or i >= len(inst_zones):
                continue
            preset_fine = pz.get(GEN_FINE_TUNE, p_global.get(GEN_FINE_TUNE, 0))
            i_global, i_list = split_global(inst_zones[i], GEN_SAMPLE_ID)
            for iz in i_list:
                s = iz[GEN_SAMPLE_ID] & 0xFFFF
                if s in seen or s >= len(shdr) - 1:
                    continue
                name, start, end, _, _, rate, pitch, correction, _, stype = shdr[s]
                if stype & SAMPLE_ROM or stype & SAMPLE_RIGHT or end <= start or rate == 0:
                    continue
                z = dict(i_global)
                z.update(iz)
                root_key = z.get(GEN_ROOT_KEY, -1)
                root = root_key if 0 <= root_key <= 127 else pitch
                keyed = z.get(GEN_SCALE_TUNING, 100) == 100 and root != UNPITCHED
                cents = correction + z.get(GEN_FINE_TUNE, 0) + preset_fine
                seen[s] = (program, name, start, end, rate, root - cents / 100.0, keyed)

    os.makedirs(out_folder, exist_ok=True)
    written = []
    names = set()
    for s, (program, name, start, end, rate, root, keyed) in sorted(seen.items(), key=lambda kv: (kv[1][0], kv[0])):
        family = FAMILIES[program // 8]
        if families and family not in families:
            continue
        stem = clean_name(name)
        rel = family + "/" + stem + ".wav"
        n = 2
        while rel.lower() in names:
            rel = "%s/%s %d.wav" % (family, stem, n)
            n += 1
        names.add(rel.lower())
        path = os.path.join(out_folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(data[smpl[0] + 2 * start:smpl[0] + 2 * end])
        written.append((rel, root, family, program, keyed))
        if limit and len(written) >= limit:
            break
    return written


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bank")
    parser.add_argument("out_folder")
    parser.add_argument("manifest")
    parser.add_argument("--families", help="comma-separated family folders to write (default: all)")
    parser.add_argument("--limit", type=int, help="stop after this many files")
    args = parser.parse_args()
    families = set(args.families.split(",")) if args.families else None
    written = extract(args.bank, args.out_folder, families, args.limit)
    with open(args.manifest, "w") as m:
        m.write("# path\tknown root\tfamily\tprogram\tpitch follows the keys\n")
        for rel, root, family, program, keyed in written:
            m.write("%s\t%.2f\t%s\t%d\t%d\n" % (rel, root, family, program, 1 if keyed else 0))
    print("%s: %d files" % (args.out_folder, len(written)))


if __name__ == "__main__":
    sys.exit(main())
