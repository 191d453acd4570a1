# Configures and builds one native build folder. Sourced by build.sh, test.sh and bench.sh.
# shellcheck shell=bash

# native_build DIR [CMAKE_ARGS...]: configure (Ninja the first time) and build everything in DIR.
native_build() {
  local dir=$1; shift
  local args=(-S "$repo" -B "$dir")
  [ -f "$dir/CMakeCache.txt" ] || args+=(-G Ninja)
  cmake "${args[@]}" "$@" && cmake --build "$dir" -j "$jobs"
}
