#!/usr/bin/env bash
# Builds and runs every test: native (with Ardour), the scalar build's unit suite, armhf under qemu, state chunks across the two, the release
# packages (scripts/package.sh, each unpacked and loaded), the preset gallery in headless Chromium
# (scripts/gallery.sh), AddressSanitizer with UndefinedBehaviorSanitizer, ThreadSanitizer, and the fuzzers when
# scripts/fuzz.sh exists. Prints a summary and ends with the line "N passed, N failed" (test cases of all runs).
# Exits non-zero when anything failed.
#
# Environment: JOBS (default nproc), TESSALINE_TEST_TIMEOUT (seconds per ctest test, default 900; twice that
# under qemu), TESSALINE_TSAN_FILTER (GoogleTest filter for the ThreadSanitizer run, default: all tests).
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo" || exit 1
jobs=${JOBS:-$(nproc)}
timeout=${TESSALINE_TEST_TIMEOUT:-900}
. scripts/lib/native.sh
. scripts/lib/results.sh

scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
mkdir -p build/logs

summary=()
total_passed=0
total_failed=0
started=$SECONDS

# cpu_seconds: sets cpu to the CPU seconds (user + system) used so far by finished child processes. `times` runs
# in this shell itself (a subshell would count only its own children).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_seconds() {
  times > "$times_file"
  cpu=$(tail -1 "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] }
    printf "%d", t }')
}

# begin: marks the start of a step; record STEP PASSED FAILED: adds its counts, wall time and CPU time.
begin() { t0=$SECONDS; cpu_seconds; cpu0=$cpu; }
record() {
  cpu_seconds
  summary+=("$(printf '%-12s %6d passed %4d failed %6ds wall %7ds cpu' "$1" "$2" "$3" $((SECONDS - t0)) \
    $((cpu - cpu0)))")
  total_passed=$((total_passed + $2)); total_failed=$((total_failed + $3))
}

# run_ctest STEP DIR [CTEST_ARGS...]: runs ctest in DIR (already built) and records its counts.
run_ctest() {
  local step=$1 dir=$2; shift 2
  local log=build/logs/$step.log
  rm -rf "$dir/test-results"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout "$timeout" "$@") 2>&1 | tee "$log"
}

# native_step STEP DIR [CMAKE_ARGS...]: build DIR and run its tests.
native_step() {
  local step=$1 dir=$2; shift 2
  begin
  echo "=== $step: build $dir"
  if ! native_build "$dir" "$@" 2>&1 | tee "build/logs/$step-build.log"; then
    echo "=== $step: BUILD FAILED"; record "$step" 0 1; return
  fi
  echo "=== $step: tests"
  run_ctest "$step" "$dir"
  read -r p f < <(results_count "$dir" "build/logs/$step.log")
  # ctest found no test at all, or failed without a readable result line: count the step as failed.
  if [ "$p" = 0 ] && [ "$f" = 0 ]; then f=1; fi
  record "$step" "$p" "$f"
}

native_step native build/x86_64 -DCMAKE_BUILD_TYPE=Release -DTESSALINE_BENCH=ON

# The scalar build (TESSALINE_SIMD=OFF): every DSP loop from its scalar definition. Its unit suite, with every
# checksum guard, proves the lanes of the other builds equal to the definition.
begin
echo "=== scalar: build build/scalar (TESSALINE_SIMD=OFF), unit tests"
if native_build build/scalar -DCMAKE_BUILD_TYPE=Release -DTESSALINE_SIMD=OFF -DTESSALINE_TOOLS=OFF 2>&1 |
  tee build/logs/scalar-build.log; then
  run_ctest scalar build/scalar -R '^unit/'
  read -r p f < <(results_count build/scalar build/logs/scalar.log)
  if [ "$p" = 0 ] && [ "$f" = 0 ]; then f=1; fi
  record scalar "$p" "$f"
else
  echo "=== scalar: BUILD FAILED"; record scalar 0 1
fi

begin
echo "=== armhf: build and tests under qemu-arm (bullseye root)"
rm -rf build/armhf/test-results
JOBS=$jobs CTEST_ARGS="--timeout $((timeout * 2))" scripts/armhf.sh . build/armhf 2>&1 | tee build/logs/armhf.log
read -r p f < <(results_count build/armhf build/logs/armhf.log)
if [ "$p" = 0 ] && [ "$f" = 0 ]; then f=1; fi
record armhf "$p" "$f"

# State chunks across processors: x86-64 against armhf and back (both builds exist now).
begin
echo "=== crossload: state chunks between x86-64 and armhf"
scripts/crossload.sh 2>&1 | tee build/logs/crossload.log
read -r p f < <(sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' build/logs/crossload.log | tail -1)
record crossload "${p:-0}" "${f:-1}"

# checks_step STEP LOG: records the "PASS ..." and "FAIL ..." lines of LOG, and one failure more when the step's
# own command failed ($3 non-zero) without a FAIL line of its own.
checks_step() {
  local step=$1 log=$2 status=$3 p f
  p=$(grep -c '^PASS ' "$log" || true); f=$(grep -c '^FAIL ' "$log" || true)
  if [ "$status" != 0 ] && [ "$f" = 0 ]; then f=1; fi
  record "$step" "$p" "$f"
}

begin
echo "=== package: scripts/package.sh, then each package unpacked, checked and loaded"
log=build/logs/package.log
status=0
if JOBS=$jobs scripts/package.sh 2>&1 | tee "$log"; then
  version=$(head -n 1 VERSION)
  for arch in x86_64 armhf; do
    tests/package/check-package.sh "dist/Tessaline-$version-$arch.tar.gz" "dist/Tessaline-$version-SHA256SUMS.txt" \
      "$arch" 2>&1 | tee -a "$log" || status=1
  done
else
  echo "FAIL scripts/package.sh" | tee -a "$log"; status=1
fi
checks_step package "$log" $status

begin
echo "=== gallery: scripts/gallery.sh, then the page in headless Chromium"
log=build/logs/gallery.log
status=0
if JOBS=$jobs scripts/gallery.sh build/gallery 2>&1 | tee "$log"; then
  tests/browser/test-gallery.sh build/gallery 40 2>&1 | tee -a "$log" || status=1
else
  echo "FAIL scripts/gallery.sh" | tee -a "$log"; status=1
fi
checks_step gallery "$log" $status

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
native_step asan+ubsan build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_SANITIZE=address,undefined
if [ -n "${TESSALINE_TSAN_FILTER:-}" ]; then export GTEST_FILTER=$TESSALINE_TSAN_FILTER; fi
native_step tsan build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_SANITIZE=thread
unset GTEST_FILTER

if [ -f scripts/fuzz.sh ]; then
  begin
  echo "=== fuzz: scripts/fuzz.sh"
  if bash scripts/fuzz.sh 2>&1 | tee build/logs/fuzz.log; then record fuzz 1 0
  else record fuzz 0 1; fi
else
  echo "=== fuzz: scripts/fuzz.sh not present yet, no fuzz run"
fi

echo
echo "=== summary (test cases; logs in build/logs/)"
printf '%s\n' "${summary[@]}"
cpu_seconds
echo "total: $((SECONDS - started)) s wall, $cpu s cpu"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" = 0 ]
