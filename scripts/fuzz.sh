#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (address and undefined-behaviour sanitizers) and runs each
# for a bounded time, starting from the committed seeds.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 20; JOBS compilations at a time, default nproc)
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
analysis="$lib/WaveReader.cpp $lib/WaveFile.cpp $lib/RegularFile.cpp $lib/SampleLoader.cpp $lib/PitchDetector.cpp $lib/NoteNames.cpp"
names="$lib/NoteNames.cpp $lib/Categorise.cpp $lib/KeywordTable.cpp"
jobs=${JOBS:-$(nproc)}

# name, input size limit, sources
targets=(
  "wave 65536 $root/fuzz/FuzzWave.cpp $analysis $lib/CategoryList.cpp"
  "index 8192 $root/fuzz/FuzzIndexLines.cpp $lib/IndexFile.cpp $lib/RegularFile.cpp $lib/CategoryList.cpp $root/src/text/NumberText.cpp"
  "keyname 512 $root/fuzz/FuzzKeyName.cpp $names $lib/CategoryList.cpp"
)

for target in "${targets[@]}"; do
  read -r name maxlen sources <<<"$target"
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" $sources -o "$out/fuzz-$name"
done

# The state chunk goes through the whole plug-in, entry point included. Comparisons are traced where a chunk's
# bytes are read (the chunk and its extra block, the hook, presets, dice, the library); the engine, the effects
# and the built-in sounds compare loop counts and values made from floats, and get edge coverage only. The effects
# also go without the UBSan pointer checks (AddressSanitizer checks every access there): those checks keep the
# clearing of seconds of delay line, which every load asks for, from running four floats at a time, and it would
# otherwise take most of an input's time.
objects=$out/obj-chunk
object_flags=("${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}")
chunk_object() {  # chunk_object SOURCE: its object in $objects, instrumented as above
  local source=$1 extra=()
  case $source in
    */src/fx/*) extra=(-fno-sanitize-coverage=trace-cmp -fno-sanitize=alignment,null,object-size,pointer-overflow) ;;
    */src/engine/* | */src/sounds/*) extra=(-fno-sanitize-coverage=trace-cmp) ;;
  esac
  "$cxx" "${object_flags[@]}" "${extra[@]}" -c "$source" -o "$objects/$(basename "$source" .cpp).o"
}
rm -rf "$objects"
mkdir -p "$objects"
for source in $(find "$root/src" -name '*.cpp' | sort); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  chunk_object "$source" &
done
wait
"$cxx" "${flags[@]}" "$root/fuzz/FuzzChunk.cpp" "$objects"/*.o -o "$out/fuzz-chunk"
targets+=("chunk 16384")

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
