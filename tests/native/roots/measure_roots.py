#!/usr/bin/env python3
"""How often the root the instrument plays is right, before and after `tessaline-library index --detect`.

For each SoundFont 2 bank, the samples are written as WAV files in family folders with their known roots
(sf2_samples.py), the folder is listed with `scan --json` (the instrument's own roots), the index is written with
`index --detect`, and the folder is listed again (the roots the instrument now uses). A file is right when its
root is within half a semitone of the known one. Files "with a clear pitch" are those of the melodic families
(General MIDI programs 0-111) whose bank lets the pitch follow the keys and that last at least 0.1 s; the
percussive and sound-effect families, and the few-cycle loop fragments that sound only when a bank loops them,
are counted apart.

    measure_roots.py TOOL BANK.sf2 [BANK.sf2 ...] [--work DIR] [--families A,B] [--limit N] [--misses]
        [--require PERCENT]

Exit status 1 when --require is given and a bank's share of right files with a clear pitch after the index is
below it, or when a file the instrument had right is wrong after the index.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sf2_samples  # noqa: E402

CLEAR_PROGRAMS = range(0, 112)
CLEAR_SECONDS = 0.1
TOLERANCE = 0.5


def run(tool, *args):
    result = subprocess.run([tool] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit("%s %s failed: %s" % (tool, " ".join(args), result.stderr.strip()))
    return result.stdout


def roots_of(tool, folder):
    listing = json.loads(run(tool, "scan", folder, "--json"))
    return {e["path"]: (e.get("root") if e.get("loaded") and e.get("rootKnown") else None, e)
            for e in listing["entries"]}


def right(root, known):
    return root is not None and abs(root - known) < TOLERANCE


def measure(tool, bank, work, families, limit, show_misses):
    folder = os.path.join(work, os.path.splitext(os.path.basename(bank))[0])
    shutil.rmtree(folder, ignore_errors=True)
    files = sf2_samples.extract(bank, folder, families, limit)
    before = roots_of(tool, folder)
    start = time.monotonic()
    detect = json.loads(run(tool, "index", folder, "--detect", "--json"))
    seconds = time.monotonic() - start
    after = roots_of(tool, folder)
    measured = {f["path"]: f for f in detect["files"]}

    groups = {"clear": [0, 0, 0], "other": [0, 0, 0]}  # files, right before, right after
    any_octave = 0  # files with a clear pitch right after in pitch class and cents, in whatever octave
    made_wrong, misses = [], []
    for rel, known, family, program, keyed in files:
        seconds_long = before[rel][1].get("seconds")
        long_enough = seconds_long is not None and float(seconds_long) >= CLEAR_SECONDS
        group = "clear" if program in CLEAR_PROGRAMS and keyed and long_enough else "other"
        was = right(before[rel][0], known)
        now = right(after[rel][0], known)
        g = groups[group]
        g[0] += 1
        g[1] += was
        g[2] += now
        if group == "clear" and was and not now:
            made_wrong.append(rel)
        root = after[rel][0]
        if group == "clear" and root is not None and \
                abs(root - known - 12.0 * round((root - known) / 12.0)) < TOLERANCE:
            any_octave += 1
        if group == "clear" and not now:
            misses.append((rel, known, before[rel][0], after[rel][0], measured.get(rel)))

    name = os.path.basename(bank)
    for group, (n, was, now) in groups.items():
        if n:
            print("%s, %s: %d files, right before %d (%.1f %%), after %d (%.1f %%)" %
                  (name, "clear pitch" if group == "clear" else "percussive, effects and loop fragments", n, was,
                   100.0 * was / n, now, 100.0 * now / n))
    print("%s: index --detect took %.2f s for %d files (%.1f ms per file, scan included); %d lines written; "
          "%d files right before and wrong after" %
          (name, seconds, len(files), 1000.0 * seconds / max(1, len(files)), detect["added"], len(made_wrong)))
    if misses:
        octaves = any_octave - groups["clear"][2]
        n = groups["clear"][0]
        print("%s: of the %d files with a clear pitch still wrong, %d play the bank's note in another octave; "
              "without those, %.1f %% right" % (name, len(misses), octaves, 100.0 * groups["clear"][2] / (n - octaves)))
    for rel in made_wrong:
        print("  made wrong: " + rel)
    if show_misses:
        for rel, known, was, now, m in misses:
            print("  miss: %s known %.2f, instrument %s, after %s, measured %s (confidence %s, %s)" %
                  (rel, known, was, now, m and m["measuredRoot"], m and m["confidence"], m and m["doubt"]))
    n, _, now = groups["clear"]
    return (100.0 * now / n if n else 100.0), len(made_wrong)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tool")
    parser.add_argument("banks", nargs="+")
    parser.add_argument("--work", help="folder for the extracted sets (default: a temporary folder, removed)")
    parser.add_argument("--families", help="comma-separated family folders to measure (default: all)")
    parser.add_argument("--limit", type=int, help="files per bank")
    parser.add_argument("--misses", action="store_true", help="list the files still wrong after the index")
    parser.add_argument("--require", type=float, help="least share of right files with a clear pitch, percent")
    args = parser.parse_args()
    families = set(args.families.split(",")) if args.families else None
    work = args.work or tempfile.mkdtemp(prefix="tessaline-roots-")
    failed = False
    try:
        for bank in args.banks:
            share, made_wrong = measure(args.tool, bank, work, families, args.limit, args.misses)
            if args.require is not None and (share < args.require or made_wrong):
                failed = True
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
