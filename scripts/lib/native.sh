# Configures and builds one native build folder, or both targets. Sourced by build.sh, package.sh, test.sh and
# bench.sh.
# shellcheck shell=bash

# native_build DIR [CMAKE_ARGS...]: configure (Ninja the first time) and build everything in DIR.
native_build() {
  local dir=$1; shift
  local args=(-S "$repo" -B "$dir")
  [ -f "$dir/CMakeCache.txt" ] || args+=(-G Ninja)
  cmake "${args[@]}" "$@" && cmake --build "$dir" -j "$jobs"
}

# build_x86_64: set-up, then build/x86_64 with the tools and benchmarks.
build_x86_64() {
  scripts/setup.sh
  echo "=== x86-64: build/x86_64"
  native_build build/x86_64 -DCMAKE_BUILD_TYPE=Release -DTESSALINE_BENCH=ON
}

# build_both_targets: build_x86_64, then build/armhf (bullseye root).
build_both_targets() {
  build_x86_64
  echo "=== armhf: build/armhf (bullseye root, GCC 10, glibc 2.31)"
  JOBS=$jobs scripts/armhf.sh --build-only . build/armhf
}
