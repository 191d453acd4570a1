#!/usr/bin/env bash
# Counts the ARM instructions the armhf build executes on its render path, under qemu-arm: the figure that
# predicts the cost on the target.
#
#   scripts/arm-cost.sh [BUILD_DIR]      (default build/armhf; built first with the render-cost harness)
#
# For each case the render-only harness (bench/cost/RenderCost.cpp) runs twice, for two render lengths; qemu logs
# every translated block (in_asm) and every block run (exec, with chaining off so that no run goes unlogged), and
# scripts/lib/count-insns.awk adds up the instructions. The difference of the two runs is the render path alone:
# start-up, set-up and the C library's own work cancel. Printed per voice-sample for the sixteen-voice case and
# per frame for the others:
#   voices16  16 voices, 24 dB low pass, vibrato and auto-pan, effects off
#   voice1    one unfiltered voice, effects off (the engine's fixed per-frame work and one voice)
#   idle      no voice sounding, effects off (the engine's fixed per-frame work alone)
#   chain     the effect chain with every stage on
# COST_CASES="chain-drive chain-crush ..." measures other cases of the harness instead (bench/cost/RenderCost.cpp:
# one stage of the chain alone with the limiter, the limiter only, or everything off), per frame.
# COST_CASES=bank counts the built-in bank rendered once on one thread (bench/bank/BankCost.cpp, run with 0 and 1
# renders); it takes some minutes, as qemu logs every block of a few billion instructions.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
# shellcheck source=lib/bullseye.sh
. scripts/lib/bullseye.sh
build=${1:-build/armhf}
JOBS=${JOBS:-$(nproc)} scripts/armhf.sh --build-only . "$build" -DTESSALINE_BENCH=ON >/dev/null
harness=$build/bench/tessaline-render-cost
# The host's qemu-arm runs the armhf program with the build root's C library.
libs=$BULLSEYE_ROOT/usr/arm-linux-gnueabihf
short=2560 long=6656   # frames, whole 256-frame blocks; the difference is 4096 frames

count() {  # count PROGRAM ARGS...: instructions of one whole run
  qemu-arm -L "$libs" -d in_asm,exec,nochain -D /dev/stdout "$@" |
    awk -f scripts/lib/count-insns.awk | awk '{ if ($3 != 0) { print "unlogged blocks: " $3 > "/dev/stderr"; exit 1 } print $1 }'
}

printf '%-9s %14s %14s %12s\n' case "insns ($short)" "insns ($long)" 'per unit'
for c in ${COST_CASES:-voices16 voice1 idle chain}; do
  if [ "$c" = bank ]; then
    a=$(count "$build/bench/tessaline-bank-cost" 0)
    b=$(count "$build/bench/tessaline-bank-cost" 1)
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%-9s %14.0f %14.0f %12.0f per bank (columns: 0 and 1 renders)\n", "bank", a, b, b - a }'
    continue
  fi
  a=$(count "$harness" "$c" "$short")
  b=$(count "$harness" "$c" "$long")
  units=$((long - short)); unit=frame
  if [ "$c" = voices16 ]; then units=$((units * 16)); unit=voice-sample; fi
  awk -v c="$c" -v a="$a" -v b="$b" -v u="$units" -v unit="$unit" \
    'BEGIN { printf "%-9s %14.0f %14.0f %12.1f per %s\n", c, a, b, (b - a) / u, unit }'
done
