# Debian bullseye build root (glibc 2.31, GCC 10) for the armhf build, kept outside the repo and shared by all
# shellcheck shell=bash
# checkouts on the machine. Sourced by setup.sh and armhf.sh.
#
# Layout: $BULLSEYE_ROOT is the chroot, $BULLSEYE_ROOT.lock guards it (shared while used, exclusive while built or
# changed) and $BULLSEYE_ROOT/.tessaline-stamp records what was installed. Every command runs in its own private
# mount namespace, so bind mounts never leak into the machine and several builds can run side by side.

BULLSEYE_ROOT=${TESSALINE_BULLSEYE_ROOT:-/var/cache/tessaline/bullseye-amd64}
BULLSEYE_LOCK=$BULLSEYE_ROOT.lock
BULLSEYE_MIRROR=${TESSALINE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# What the armhf build and its tests need inside the root. A root is current when it has at least this recipe
# and every package listed here (an older or newer checkout may have added others), so checkouts of different
# ages share one root without reinstalling it for each other.
BULLSEYE_PACKAGES="g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf cmake ninja-build make googletest qemu-user locales"
# The decimal-comma locale of the tests, generated in the root: the armhf C library of the same version reads the
# root's locale archive under qemu (both little-endian).
BULLSEYE_LOCALE=de_DE.UTF-8
BULLSEYE_RECIPE=1

bullseye_log() { echo "[bullseye] $*" >&2; }

# Runs a command, and once more after a pause if it fails: the package archive is the one thing here that a
# passing network blip can break.
bullseye_retry() {
  "$@" && return 0
  bullseye_log "failed, trying once more in 15 s: $*"
  sleep 15
  "$@"
}

# The stamp: one line "recipe=N packages=P1 P2 ...".
# Both print nothing (and succeed) when there is no stamp yet.
bullseye_stamp_recipe() {
  [ ! -f "$1/.tessaline-stamp" ] || sed -n 's/^recipe=\([0-9]*\) .*/\1/p' "$1/.tessaline-stamp"
}
bullseye_stamp_packages() {
  [ ! -f "$1/.tessaline-stamp" ] || sed -n 's/^recipe=[0-9]* packages=//p' "$1/.tessaline-stamp"
}

bullseye_is_current() {
  local recipe have p
  recipe=$(bullseye_stamp_recipe "$BULLSEYE_ROOT")
  [ -n "$recipe" ] && [ "$recipe" -ge "$BULLSEYE_RECIPE" ] || return 1
  have=" $(bullseye_stamp_packages "$BULLSEYE_ROOT") "
  for p in $BULLSEYE_PACKAGES; do
    case "$have" in *" $p "*) ;; *) return 1 ;; esac
  done
  [ -x "$BULLSEYE_ROOT/usr/bin/arm-linux-gnueabihf-g++" ] && [ -x "$BULLSEYE_ROOT/usr/bin/qemu-arm" ] &&
    [ -x "$BULLSEYE_ROOT/usr/bin/cmake" ] && [ -f "$BULLSEYE_ROOT/usr/lib/locale/locale-archive" ]
}

# Runs a command as root inside ROOT with /proc, /dev and a private /tmp, in a private mount namespace.
# Extra bind mounts come from BULLSEYE_BINDS: "HOSTPATH[:ro]" entries, each mounted at the same path inside.
bullseye_exec_in() {
  local root=$1; shift
  unshare --mount --propagation private -- /bin/bash -euo pipefail -c '
    root=$1; shift
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o size=4g tmpfs "$root/tmp"
    for entry in ${BULLSEYE_BINDS:-}; do
      path=${entry%:ro}
      mkdir -p "$root$path"
      mount --bind "$path" "$root$path"
      if [ "$entry" != "$path" ]; then mount -o remount,bind,ro "$root$path"; fi
    done
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root \
      LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive "$@"
  ' bullseye-exec "$root" "$@"
}

bullseye_install_packages() {
  local root=$1 recipe packages
  recipe=$(bullseye_stamp_recipe "$root"); recipe=${recipe:-0}
  [ "$recipe" -ge "$BULLSEYE_RECIPE" ] || recipe=$BULLSEYE_RECIPE
  # This checkout's packages first, then any others the root already has, each once.
  packages=$(printf '%s\n' $BULLSEYE_PACKAGES $(bullseye_stamp_packages "$root") | awk '!seen[$0]++' | tr '\n' ' ')
  bullseye_retry bullseye_exec_in "$root" apt-get update -qq
  # shellcheck disable=SC2086
  bullseye_retry bullseye_exec_in "$root" apt-get install -y -qq --no-install-recommends $packages >/dev/null
  bullseye_exec_in "$root" apt-get clean
  bullseye_exec_in "$root" localedef -i "${BULLSEYE_LOCALE%%.*}" -f UTF-8 "$BULLSEYE_LOCALE"
  echo "recipe=$recipe packages=${packages% }" > "$root/.tessaline-stamp"
}

# debootstrap mounts /proc and /sys in the new root itself: keep those mounts in a namespace of their own.
bullseye_debootstrap() {
  rm -rf "$1"
  unshare --mount --propagation private -- \
    debootstrap --variant=minbase --arch=amd64 bullseye "$1" "$BULLSEYE_MIRROR" > "$1.log" 2>&1
}

# Creates the root from nothing, or brings an existing one up to the package list. Quick when current.
bullseye_ensure() {
  mkdir -p "$(dirname "$BULLSEYE_ROOT")"
  exec 8>>"$BULLSEYE_LOCK"
  flock -s 8
  if bullseye_is_current; then exec 8>&-; return 0; fi
  flock -u 8
  flock -x 8
  if bullseye_is_current; then exec 8>&-; return 0; fi
  if [ -x "$BULLSEYE_ROOT/usr/bin/apt-get" ]; then
    bullseye_log "updating $BULLSEYE_ROOT"
    bullseye_install_packages "$BULLSEYE_ROOT"
  else
    local fresh=$BULLSEYE_ROOT.new
    if findmnt -rn -o TARGET | grep -q "^$BULLSEYE_ROOT"; then
      bullseye_log "something is mounted under $BULLSEYE_ROOT; not touching it"; exec 8>&-; return 1
    fi
    rm -rf "$fresh" "$BULLSEYE_ROOT"
    bullseye_log "creating $BULLSEYE_ROOT with debootstrap (a few minutes, once)"
    local started=$SECONDS
    if ! bullseye_retry bullseye_debootstrap "$fresh"; then
      bullseye_log "debootstrap failed; last lines of $fresh.log:"; tail -20 "$fresh.log" >&2; exec 8>&-; return 1
    fi
    bullseye_install_packages "$fresh"
    mv "$fresh" "$BULLSEYE_ROOT"
    mv "$fresh.log" "$BULLSEYE_ROOT.debootstrap.log"
    bullseye_log "created in $((SECONDS - started)) s"
  fi
  exec 8>&-
}

# Holds the root shared (so no setup changes it underneath) and runs a command in it.
bullseye_exec() {
  mkdir -p "$(dirname "$BULLSEYE_ROOT")"
  (
    flock -s 9
    bullseye_is_current || { bullseye_log "build root missing or out of date: run scripts/setup.sh"; exit 1; }
    bullseye_exec_in "$BULLSEYE_ROOT" "$@"
  ) 9>>"$BULLSEYE_LOCK"
}
