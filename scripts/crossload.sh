#!/usr/bin/env bash
# State chunks cross between processors: the x86-64 build (build/x86_64) and the armhf build (build/armhf, run
# under qemu-arm in the bullseye root) each write random states with what a fresh instance makes of them, and
# each checks the other's: the same chunk must give the same parameters, texts and re-saved chunk on both.
# Both builds must exist (scripts/test.sh builds them first). Ends with "N passed, N failed" (states checked).
#
#   scripts/crossload.sh [STATES]     (default 100 per direction)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo" || exit 1
states=${1:-100}
tool=tests/tessaline-state-exchange
out=$repo/build/state-exchange
mkdir -p "$out"
status=0

echo "=== crossload: x86-64 writes $states states"
build/x86_64/$tool write "$out/x86_64" "$states" 1 || status=1
echo "=== crossload: armhf writes $states states and checks those of x86-64"
scripts/armhf.sh --exec . build/armhf /bin/sh -c \
  'qemu-arm -L /usr/arm-linux-gnueabihf "$1" write "$2/armhf" "$3" 2 && qemu-arm -L /usr/arm-linux-gnueabihf "$1" check "$2/x86_64"' \
  sh "$tool" "$out" "$states" | tee "$out/armhf-check.log" || status=1
echo "=== crossload: x86-64 checks those of armhf"
build/x86_64/$tool check "$out/armhf" | tee "$out/x86_64-check.log" || status=1

passed=0; failed=0
for log in "$out/armhf-check.log" "$out/x86_64-check.log"; do
  read -r p f < <(sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$log" | tail -1)
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-1}))
done
[ "$status" = 0 ] || [ "$failed" != 0 ] || failed=1
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
