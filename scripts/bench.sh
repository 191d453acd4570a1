#!/usr/bin/env bash
# Builds the benchmarks in build/x86_64 (Release) and runs them; arguments go to Google Benchmark,
# e.g. scripts/bench.sh --benchmark_filter=Reverb --benchmark_repetitions=5
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
. scripts/lib/native.sh

scripts/setup.sh
native_build build/x86_64 -DCMAKE_BUILD_TYPE=Release -DTESSALINE_BENCH=ON
bench=build/x86_64/bench/tessaline_bench
if [ ! -x "$bench" ]; then echo "no benchmarks yet (bench/ has no .cpp files)"; exit 0; fi
exec "$bench" "$@"
