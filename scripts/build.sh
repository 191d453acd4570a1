#!/usr/bin/env bash
# Builds the plug-in for x86-64 (build/x86_64, with the tools and benchmarks) and for armhf (build/armhf, in the
# bullseye build root), then renders a demo through the x86-64 plug-in into build/demo.wav.
# Environment: JOBS (default nproc).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
. scripts/lib/native.sh

build_both_targets

echo
echo "x86-64 plug-in: $repo/build/x86_64/plugin/Tessaline/"
echo "armhf plug-in:  $repo/build/armhf/plugin/Tessaline/"
render=build/x86_64/tools/render/tessaline-render
if [ -x "$render" ]; then
  if ! "$render" --plugin build/x86_64/plugin/Tessaline/Tessaline.so --demo --out build/demo.wav; then
    echo "demo render:    FAILED (the plug-ins are built; the render through the x86-64 one did not work)"; exit 1
  fi
  echo "demo render:    $repo/build/demo.wav"
else
  echo "demo render:    skipped, the render tool ($render) is not part of this checkout yet"
fi
