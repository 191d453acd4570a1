#!/usr/bin/env bash
# Builds one native build and runs the soak against its plug-in: a host's control and audio threads and the
# plug-in's worker at once, for SECONDS (default 3600). The suite runs the same soak for a minute under each
# sanitizer; this is the long run. Prints the figures of the run and ends with "N passed, N failed".
#
#   scripts/soak.sh [SECONDS] [release|asan|tsan] [SEED]
#
# Environment: JOBS (default nproc).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
seconds=${1:-3600}
kind=${2:-release}
seed=${3:-1}
. scripts/lib/native.sh

case "$kind" in
  release) dir=build/x86_64; args=(-DCMAKE_BUILD_TYPE=Release -DTESSALINE_BENCH=ON) ;;
  asan) dir=build/asan; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_SANITIZE=address,undefined) ;;
  tsan) dir=build/tsan; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_SANITIZE=thread) ;;
  *) sed -n '2,8p' "$0" >&2; exit 2 ;;
esac
scripts/setup.sh
native_build "$dir" "${args[@]}" >/dev/null
# A small quarantine of freed blocks, so that the resident size shows the plug-in's memory, not the sanitizer's.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}:quarantine_size_mb=16
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
exec "$dir/tests/tessaline-soak" --seconds "$seconds" --seed "$seed"
