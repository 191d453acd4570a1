#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (address and undefined-behaviour sanitizers) and runs each
# for a bounded time, starting from the committed seeds.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 20)
#
# Output in build/fuzz: the binaries, the grown corpora (corpus/NAME) and any crash input (artifacts/).
# Needs clang++ and its fuzzer runtime: apt-get install -y clang libclang-rt-14-dev
set -euo pipefail
seconds=${1:-20}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/build/fuzz
cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx not found (apt-get install -y clang libclang-rt-14-dev)" >&2
  exit 1
fi
mkdir -p "$out/artifacts"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$root/src")
lib=$root/src/library
analysis="$lib/WaveReader.cpp $lib/RegularFile.cpp $lib/SampleLoader.cpp $lib/PitchDetector.cpp $lib/NoteNames.cpp"
names="$lib/NoteNames.cpp $lib/Categorise.cpp $lib/KeywordTable.cpp"
# The whole plug-in, entry point included, for the state chunk.
plugin=$(find "$root/src" -name '*.cpp' | sort | tr '\n' ' ')

# name, input size limit, sources
targets=(
  "wave 65536 $root/fuzz/FuzzWave.cpp $analysis $lib/CategoryList.cpp"
  "index 8192 $root/fuzz/FuzzIndexLines.cpp $lib/IndexFile.cpp $lib/RegularFile.cpp $lib/CategoryList.cpp $root/src/text/NumberText.cpp"
  "keyname 512 $root/fuzz/FuzzKeyName.cpp $names $lib/CategoryList.cpp"
  "chunk 16384 $root/fuzz/FuzzChunk.cpp $plugin"
)

for target in "${targets[@]}"; do
  read -r name maxlen sources <<<"$target"
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" $sources -o "$out/fuzz-$name"
done

status=0
for target in "${targets[@]}"; do
  read -r name maxlen _ <<<"$target"
  mkdir -p "$out/corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  # The malloc limit catches any allocation sized by a field of the input rather than by its bytes.
  if ! "$out/fuzz-$name" "$out/corpus/$name" "$root/fuzz/seeds/$name" \
      -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -malloc_limit_mb=64 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" >"$out/$name.log" 2>&1; then
    echo "fuzz: $name FAILED (see $out/$name.log)" >&2
    tail -40 "$out/$name.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$out/$name.log" | sed "s/^/fuzz: $name /"
  fi
done
exit $status
