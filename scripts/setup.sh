#!/usr/bin/env bash
# Installs what the native builds and tests need and creates or updates the bullseye build root for armhf.
# Idempotent and quick when everything is there already. Needs root (apt-get, debootstrap).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/bullseye.sh
. "$here/lib/bullseye.sh"

native_packages=(cmake ninja-build make g++ pkg-config binutils googletest libgtest-dev libbenchmark-dev
  libsndfile1-dev sox debootstrap qemu-user clang libclang-rt-14-dev util-linux ardour)

if [ "$(id -u)" != 0 ]; then echo "setup.sh: needs root (apt-get, debootstrap, chroot)" >&2; exit 1; fi

missing=()
for p in "${native_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Others may run apt on the same machine: wait for the dpkg lock instead of failing on it.
  apt=(apt-get -o DPkg::Lock::Timeout=900)
  if ! "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null; then
    # Package lists absent or stale: refresh once (an unreachable extra source only warns) and try again.
    "${apt[@]}" update -qq </dev/null || true
    "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
  fi
fi

bullseye_ensure
