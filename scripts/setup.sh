#!/usr/bin/env bash
# Installs what the native builds and tests need and creates or updates the bullseye build root for armhf.
# Idempotent and quick when everything is there already. Needs root (apt-get, debootstrap).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/bullseye.sh
. "$here/lib/bullseye.sh"

native_packages=(cmake ninja-build make g++ pkg-config binutils googletest libgtest-dev libbenchmark-dev
  libsndfile1-dev sox debootstrap qemu-user clang libclang-rt-14-dev util-linux locales ardour)
# A locale with a decimal comma, as desktop hosts install the user's: the tests check that numbers in texts do not
# follow it.
test_locale=de_DE.UTF-8
# Other engineers' and CI's apt runs may hold the dpkg lock: wait for it rather than fail.
apt_get=(apt-get -o DPkg::Lock::Timeout=900)
# The release package and the preset gallery (scripts/package.sh, scripts/gallery.sh) and the gallery's
# browser test.
native_packages+=(tar gzip coreutils python3 libsox-fmt-base chromium fonts-dejavu-core)
# The guide: its web page in the package (scripts/package.sh) and its pictures (scripts/guide-pictures.sh).
native_packages+=(python3-markdown python3-pil)
# A VST 2.x effect built with DPF, which exports only `main`: the render tool's tests host it and feed it a file.
native_packages+=(dragonfly-reverb-vst)
# The side-by-side benchmark (scripts/bench.sh side-by-side) and its CPU timing.
native_packages+=(fluidsynth fluid-soundfont-gm time)
# Real recordings with known roots for the library tool's root measurement (tests/native/roots): the samples of
# two General MIDI banks.
native_packages+=(timgm6mb-soundfont)

if [ "$(id -u)" != 0 ]; then echo "setup.sh: needs root (apt-get, debootstrap, chroot)" >&2; exit 1; fi

missing=()
for p in "${native_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if ! "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null; then
    # Package lists absent or stale: refresh once (an unreachable extra source only warns) and try again.
    "${apt_get[@]}" update -qq </dev/null || true
    "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
  fi
fi

# locale -a lists the name normalised (de_DE.utf8).
if ! locale -a 2>/dev/null | grep -qix "${test_locale%%.*}.utf-\?8"; then
  echo "[setup] generating the $test_locale locale" >&2
  localedef -i "${test_locale%%.*}" -f UTF-8 "$test_locale"
fi

bullseye_ensure
