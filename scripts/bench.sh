#!/usr/bin/env bash
# Builds the benchmarks in build/x86_64 (Release) and runs them.
#
#   scripts/bench.sh [GOOGLE_BENCHMARK_ARGS...]   the micro-benchmarks, e.g. --benchmark_filter=Reverb
#   scripts/bench.sh side-by-side [REPS] [SECONDS]
#       renders the same generated MIDI files (sixteen voices struck on every beat, four-note chords, a fast
#       arpeggio; SECONDS long, default 180) with tessaline-render and with FluidSynth (FluidR3_GM, polyphony 16),
#       REPS times each (default 3), both without effects, and prints each one's CPU seconds per second of audio
#       and the ratio. "whole" counts the whole process (start-up included); "render" is the difference between the full file and a
#       10-second one, divided by the difference in audio, which leaves only the rendering.
#   scripts/bench.sh worst-case [SECONDS]
#       the slowest 32- and 64-frame blocks of the plug-in while a dice roll over a full library, a factory
#       preset and an effect preset land in one block, every second (tessaline-worst-block).
#   scripts/bench.sh state-calls [ROUNDS]
#       effGetChunk and effSetChunk while the worker decodes 8 s 192 kHz files, and the processing call right
#       after a chunk load and after a resume next to the ordinary ones (tessaline-state-calls).
#
# TESSALINE_PLUGIN=PATH measures another build of the plug-in (say, an older one) with this checkout's tools.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
. scripts/lib/native.sh

scripts/setup.sh
native_build build/x86_64 -DCMAKE_BUILD_TYPE=Release -DTESSALINE_BENCH=ON >/dev/null
bin=build/x86_64/bench

# cpu_seconds OUTFILE COMMAND...: runs the command quietly and writes its user + system CPU seconds to OUTFILE.
cpu_seconds() {
  local out=$1; shift
  /usr/bin/time -f '%U %S' -o "$out.time" "$@" >/dev/null 2>&1
  awk '{ printf "%.4f\n", $1 + $2 }' "$out.time" > "$out"
}

# audio_seconds WAV: the length of a rendered file.
audio_seconds() { soxi -D "$1" 2>/dev/null; }

# median: of the numbers on stdin.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

side_by_side() {
  local reps=${1:-3} seconds=${2:-180} short=10
  local work=build/bench/side-by-side font=/usr/share/sounds/sf2/FluidR3_GM.sf2
  mkdir -p "$work/long" "$work/short"
  "$bin/tessaline-bench-midi" "$work/long" "$seconds"
  "$bin/tessaline-bench-midi" "$work/short" "$short"
  # A new instance plays the first factory preset, with its delay and reverb and 12 voices; FluidSynth runs with
  # 16 voices and without its reverb and chorus (-R 0 -C 0), so Tessaline gets 16 voices and its effects are
  # switched off too: both render the same number of voices, dry.
  local voices=16
  local dry=(--set "Polyphony=$voices" --set "Delay Mix=0" --set "Reverb Mix=0")
  local render=build/x86_64/tools/render/tessaline-render plugin=${TESSALINE_PLUGIN:-build/x86_64/plugin/Tessaline/Tessaline.so}
  echo "side by side: $seconds s files (and $short s ones for the render-only figure), $reps repetitions, CPU s per s of audio"
  # The voice count as the plug-in reads it back after the settings, beside FluidSynth's.
  local tess_voices
  tess_voices=$("$render" --plugin "$plugin" "${dry[@]}" --list 2>/dev/null | awk '$2 == "Polyphony" { print $3 }' | head -1) || true
  echo "voices: Tessaline \"Polyphony\" ${tess_voices:-unknown}, FluidSynth synth.polyphony=$voices"
  printf '%-10s %12s %12s %12s %12s %9s %9s\n' file tess-whole tess-render fluid-whole fluid-render 'ratio-w' 'ratio-r'
  local file rep len synth
  for file in dense chords arpeggio; do
    for rep in $(seq "$reps"); do
      for len in long short; do
        local mid=$work/$len/$file.mid out=$work/$len/$file-$rep
        cpu_seconds "$out.tess.cpu" "$render" --plugin "$plugin" "${dry[@]}" --midi "$mid" --out "$out.tess.wav"
        cpu_seconds "$out.fluid.cpu" fluidsynth -ni -R 0 -C 0 -r 44100 -o synth.polyphony=$voices -F "$out.fluid.wav" "$font" "$mid"
        for synth in tess fluid; do audio_seconds "$out.$synth.wav" > "$out.$synth.len"; rm -f "$out.$synth.wav"; done
      done
      for synth in tess fluid; do
        local l=$work/long/$file-$rep.$synth s=$work/short/$file-$rep.$synth
        awk -v cl="$(cat "$l.cpu")" -v al="$(cat "$l.len")" -v cs="$(cat "$s.cpu")" -v as="$(cat "$s.len")" \
          'BEGIN { printf "%.5f %.5f\n", cl / al, (cl - cs) / (al - as) }' > "$work/$file-$rep.$synth.rate"
      done
    done
    local tw tr fw fr
    tw=$(cat "$work/$file"-*.tess.rate | awk '{ print $1 }' | median)
    tr=$(cat "$work/$file"-*.tess.rate | awk '{ print $2 }' | median)
    fw=$(cat "$work/$file"-*.fluid.rate | awk '{ print $1 }' | median)
    fr=$(cat "$work/$file"-*.fluid.rate | awk '{ print $2 }' | median)
    awk -v f="$file" -v tw="$tw" -v tr="$tr" -v fw="$fw" -v fr="$fr" \
      'BEGIN { printf "%-10s %12.5f %12.5f %12.5f %12.5f %9.3f %9.3f\n", f, tw, tr, fw, fr, tw / fw, tr / fr }'
  done
  echo "(medians over the repetitions; ratio = Tessaline / FluidSynth)"
}

case "${1:-}" in
  side-by-side) shift; side_by_side "$@" ;;
  worst-case) shift
    exec "$bin/tessaline-worst-block" --plugin "${TESSALINE_PLUGIN:-build/x86_64/plugin/Tessaline/Tessaline.so}" \
      ${1:+--seconds "$1"} ;;
  state-calls) shift
    exec "$bin/tessaline-state-calls" --plugin "${TESSALINE_PLUGIN:-build/x86_64/plugin/Tessaline/Tessaline.so}" \
      ${1:+--rounds "$1"} ;;
  *)
    bench=$bin/tessaline_bench
    if [ ! -x "$bench" ]; then echo "no benchmarks yet (bench/ has no .cpp files)"; exit 0; fi
    exec "$bench" "$@" ;;
esac
