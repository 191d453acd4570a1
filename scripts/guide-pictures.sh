#!/usr/bin/env bash
# Draws the guide's pictures again from the instrument itself (docs/guide/*.png): builds build/x86_64, then plays
# the plug-in through tessaline-render and measures what it gives (tools/guide/pictures.py says how).
#
#   scripts/guide-pictures.sh [OUT_DIR]      (default docs/guide)
#
# The random LFO shapes and pick modes come out different on every run. Environment: JOBS (default nproc).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
. scripts/lib/native.sh
out=${1:-docs/guide}

build_x86_64
echo "=== guide pictures: $out"
# Debian's Python, which holds the picture library that setup installs.
/usr/bin/python3 tools/guide/pictures.py --render build/x86_64/tools/render/tessaline-render --out "$out"
