#!/usr/bin/env bash
# Renders every factory preset through tessaline-render (the x86-64 build) and writes the preset gallery:
#
#   scripts/gallery.sh [OUT_DIR]      (default build/gallery)
#
# Per preset NN: NN.flac (four bars at 120 bpm with a 2 s tail: the demo phrase, or the bass line for the bass and
# 808 presets), NN-spectrogram.png (sox) and NN-waveform.png; presets.txt (the preset listing) and index.html,
# which lists the presets by number and name with the settings that are heard, their loudness (LUFS) and peak,
# pictures and an audio player each, links the guide (guide.html with its pictures in guide/, made from
# docs/guide.md) and works opened from disk. Names and settings come from the plug-in through its VST interface
# (tessaline-render --list-presets, --list). Environment: JOBS (default nproc), the builds and the renders at once.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
. scripts/lib/native.sh
out=${1:-build/gallery}

build_x86_64
echo "=== gallery: $out"
python3 tools/gallery/gallery.py --render build/x86_64/tools/render/tessaline-render --out "$out" --jobs "$jobs" \
  --version "version $(head -n 1 VERSION) (commit $(git describe --tags --always --dirty))" --guide guide.html
# The guide beside the page; Debian's Python holds the markdown module that setup installs.
rm -rf "${out:?}/guide"
mkdir -p "$out/guide"
cp docs/guide/*.png "$out/guide/"
/usr/bin/python3 tools/guide/guide_html.py docs/guide.md > "$out/guide.html"
echo "open $(cd "$out" && pwd)/index.html"
