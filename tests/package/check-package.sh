#!/usr/bin/env bash
# Checks one release package as a user receives it: its SHA-256 in the list, exactly the files of the layout, the
# install text with its index-file example, and then, unpacked into a new "VST2 Plugins" folder, the plug-in's
# linkage and tests/package's test loading it from there through the VST interface (under qemu-arm for armhf, in
# the bullseye build root). Prints one "PASS name" or "FAIL name" line per check; exits 1 when any failed.
#
#   tests/package/check-package.sh ARCHIVE SHA256SUMS x86_64|armhf
#
# Needs the build folder of that target (build/x86_64 or build/armhf) with tests/tessaline_package_tests built.
# The check functions below run through check(), which shellcheck cannot follow.
# shellcheck disable=SC2317
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# = 3 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
arch=$3
if [ ! -f "$1" ] || [ ! -f "$2" ]; then echo "FAIL $arch: no package $1 or no list $2"; exit 1; fi
archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
sums=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
cd "$repo" || exit 1
failed=0
check() {  # check NAME COMMAND...: runs the command, shows its output only when it failed
  local name=$1 output; shift
  if output=$("$@" 2>&1); then echo "PASS $arch: $name"
  else echo "FAIL $arch: $name"; echo "$output" | sed 's/^/    /' | tail -40; failed=1; fi
}

# The folder lies inside the checkout, which the armhf build root mounts; its name has the space hosts have.
work=$(mktemp -d "$repo/build/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
plugins="$work/VST2 Plugins"
mkdir -p "$plugins"

sum_matches() {
  local want have
  want=$(awk -v f="$(basename "$archive")" '$2 == f {print $1}' "$sums")
  have=$(sha256sum "$archive" | cut -d' ' -f1)
  if [ -z "$want" ] || [ "$want" != "$have" ]; then echo "list: ${want:-none}, archive: $have"; return 1; fi
}
layout() {
  local want have
  want=$(printf '%s\n' Tessaline/ Tessaline/Content/ Tessaline/Content/Samples/ Tessaline/Content/Samples/README.txt \
    Tessaline/INSTALL.txt Tessaline/Tessaline.so)
  have=$(tar -tzf "$archive" | sort)
  [ "$want" = "$have" ] || { diff <(echo "$want") <(echo "$have"); return 1; }
}
install_text() {
  local text=$plugins/Tessaline/INSTALL.txt
  local phrase
  for phrase in 'VST2 Plugins' 'Tessaline/Content/Samples' '"Tessaline Samples", "One Shots" and "Samples"' \
      '_[ProjectData]' 'tessaline_index.txt'; do
    grep -qF "$phrase" "$text" || { echo "the install text does not mention $phrase"; return 1; }
  done
  # The example line: a relative path, a category and a root note, separated by single TABs.
  awk -F'\t' 'NF == 3 && $1 ~ /\.wav$/ && $2 == "Bass" && $3 ~ /^[0-9]+$/ {found = 1} END {exit !found}' "$text" ||
    { echo "no index-file example line with three TAB-separated fields"; return 1; }
  grep -qi 'tessaline_index.txt' "$plugins/Tessaline/Content/Samples/README.txt"
}
loads() {
  local so="$plugins/Tessaline/Tessaline.so"
  if [ "$arch" = armhf ]; then
    scripts/armhf.sh --exec . build/armhf env TESSALINE_PACKAGED_PLUGIN="$so" \
      qemu-arm -L /usr/arm-linux-gnueabihf tests/tessaline_package_tests
  else
    TESSALINE_PACKAGED_PLUGIN="$so" build/x86_64/tests/tessaline_package_tests
  fi
}

check "SHA-256 matches the list" sum_matches
check "layout: Tessaline.so, INSTALL.txt, Content/Samples/README.txt" layout
check "unpacks into a VST2 Plugins folder" tar -xzf "$archive" -C "$plugins"
check "install text: where to copy, where samples live, the index file" install_text
processor=x86_64; [ "$arch" = armhf ] && processor=armv7l
check "linkage of the packaged plug-in" scripts/check-linkage.sh "$plugins/Tessaline/Tessaline.so" "$processor"
check "loads from VST2 Plugins/Tessaline and plays through the VST interface" loads
exit $failed
