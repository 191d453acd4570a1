#!/usr/bin/env bash
# Builds a source tree for armhf in the bullseye build root and runs its tests under qemu-arm.
#
#   scripts/armhf.sh [--build-only] SOURCE_DIR BUILD_DIR [CMAKE_ARGS...]
#   scripts/armhf.sh --exec SOURCE_DIR BUILD_DIR COMMAND [ARGS...]   (runs COMMAND in BUILD_DIR inside the root)
#
# BUILD_DIR may be relative to SOURCE_DIR. Both are bind-mounted at their own paths inside the root, in a private
# mount namespace, so several trees can be built at once. JOBS sets the parallelism (default: nproc).
# CTEST_ARGS adds arguments to ctest (e.g. CTEST_ARGS="-R unit").
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/bullseye.sh
. "$here/lib/bullseye.sh"

mode=test
case "${1:-}" in
  --build-only) mode=build; shift ;;
  --exec) mode=exec; shift ;;
esac
[ $# -ge 2 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
src=$(cd "$1" && pwd -P); shift
case "$1" in /*) build=$1 ;; *) build=$src/$1 ;; esac; shift
mkdir -p "$build"
build=$(cd "$build" && pwd -P)
jobs=${JOBS:-$(nproc)}

# The toolchain file comes from this script's own checkout, so a tree that predates it builds too.
toolchain_dir=$(cd "$here/../cmake" && pwd -P)
binds="$src $toolchain_dir:ro"
case "$build/" in "$src"/*) ;; *) binds="$binds $build" ;; esac
export BULLSEYE_BINDS=$binds

if [ "$mode" = exec ]; then
  bullseye_exec /usr/bin/env READELF=arm-linux-gnueabihf-readelf /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$build" "$@"
  exit
fi

configure=(cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain_dir/armhf-bullseye.cmake"
  -DTESSALINE_TOOLS=OFF)
[ -f "$build/CMakeCache.txt" ] || configure+=(-G Ninja)
configure+=("$@")

steps='set -e
"$@"
cmake --build "$BUILD" -j "$JOBS"
if [ "$MODE" = test ]; then cd "$BUILD" && ctest --output-on-failure -j "$JOBS" $CTEST_ARGS; fi'
bullseye_exec /usr/bin/env READELF=arm-linux-gnueabihf-readelf BUILD="$build" JOBS="$jobs" MODE="$mode" CTEST_ARGS="${CTEST_ARGS:-}" \
  /bin/sh -c "$steps" sh "${configure[@]}"
