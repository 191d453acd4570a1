#!/usr/bin/env bash
# Checks one release package as a user receives it: its SHA-256 in the list, exactly the files of the layout, the
# version in its name, install text and change log, the install text's answers (folders, limits, note names, the
# index-file example), the guide (a page for every parameter the plug-in shows, its pictures, its web page), and
# then, unpacked into a new "VST2 Plugins" folder, the plug-in's linkage, tests/package's test loading it from
# there through the VST interface (under qemu-arm for armhf, in the bullseye build root) and, in the x86-64
# package, the two tools finding the packaged plug-in on their own. Prints one "PASS name" or "FAIL name" line per
# check; exits 1 when any failed.
#
#   tests/package/check-package.sh ARCHIVE SHA256SUMS x86_64|armhf
#
# Needs the build folder of that target (build/x86_64 or build/armhf) with tests/tessaline_package_tests built,
# and for armhf build/x86_64's tessaline-render too (it lists the parameters the guide must name).
# The check functions below run through check(), which shellcheck cannot follow.
# shellcheck disable=SC2317
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# = 3 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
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
  local files want have picture
  files=(Tessaline/ Tessaline/CHANGES.md Tessaline/Content/ Tessaline/Content/Samples/
    Tessaline/Content/Samples/README.txt Tessaline/INSTALL.txt Tessaline/Tessaline.so Tessaline/guide.html
    Tessaline/guide.md Tessaline/guide/)
  for picture in docs/guide/*.png; do files+=("Tessaline/guide/$(basename "$picture")"); done
  [ "$arch" = x86_64 ] && files+=(Tessaline/Tools/ Tessaline/Tools/tessaline-library Tessaline/Tools/tessaline-render)
  want=$(printf '%s\n' "${files[@]}" | sort)
  have=$(tar -tzf "$archive" | sort)
  [ "$want" = "$have" ] || { diff <(echo "$want") <(echo "$have"); return 1; }
}
versioned() {  # the archive's name, the install text's first line and the change log name the VERSION file's
  local version text=$plugins/Tessaline/INSTALL.txt
  version=$(head -n 1 VERSION)
  case $(basename "$archive") in "Tessaline-$version-$arch.tar.gz") ;; *) echo "archive name without $version"; return 1;; esac
  head -n 1 "$text" | grep -qF "Tessaline $version for" || { echo "first line: $(head -n 1 "$text")"; return 1; }
  grep -qE '^Built from commit [0-9a-z.-]+\.' "$text" || { echo "no commit line"; return 1; }
  grep -qx "## $version" "$plugins/Tessaline/CHANGES.md" || { echo "CHANGES.md has no entry for $version"; return 1; }
}
install_text() {
  local text=$plugins/Tessaline/INSTALL.txt
  local phrase
  # Literal texts of the install text, a '$' and a '~' among them.
  # shellcheck disable=SC2016,SC2088
  local phrases=('VST2 Plugins' 'Tessaline/Content/Samples' '"Tessaline Samples", "One Shots" and "Samples"'
    '_[ProjectData]' 'tessaline_index.txt' 'at most 4,095 sounds' 'first 8 seconds' 'seven folder levels'
    'Samples/1/2/3/4/5/6/a.wav is found' 'MIDI note 60 as C3' 'with C4 as MIDI note 60'
    '"$MPC_PLUGIN_FOLDER/Content/Samples"' 'guide.html')
  # shellcheck disable=SC2088
  [ "$arch" = x86_64 ] && phrases+=('~/.lxvst' 'LXVST_PATH' 'Tools/tessaline-library' 'libsndfile1')
  for phrase in "${phrases[@]}"; do
    grep -qF -- "$phrase" "$text" || { echo "the install text does not mention $phrase"; return 1; }
  done
  # The folder tree: the plug-in's own folder inside "VST2 Plugins", the samples' folder inside it.
  if ! grep -qF -- '+-- VST2 Plugins/' "$text" || ! grep -qF -- '+-- Samples/' "$text"; then
    echo "no folder tree"; return 1
  fi
  # The example line: a relative path, a category and a root note, separated by single TABs.
  awk -F'\t' 'NF == 3 && $1 ~ /\.wav$/ && $2 == "Bass" && $3 ~ /^[0-9]+$/ {found = 1} END {exit !found}' "$text" ||
    { echo "no index-file example line with three TAB-separated fields"; return 1; }
  grep -qi 'tessaline_index.txt' "$plugins/Tessaline/Content/Samples/README.txt"
}
guide() {
  local dir=$plugins/Tessaline names
  cmp -s "$dir/guide.md" docs/guide.md || { echo "guide.md is not docs/guide.md"; return 1; }
  python3 "$repo/tests/package/check_guide.py" "$dir" || return 1
  # Every parameter the packaged plug-in shows has its row in the guide (x86-64: the packaged tool lists them).
  if [ "$arch" = x86_64 ]; then names="$dir/Tools/tessaline-render"; else names=build/x86_64/tools/render/tessaline-render; fi
  "$names" --list > "$work/list.txt" || return 1
  python3 "$repo/tests/package/check_guide.py" "$dir" --parameters "$work/list.txt"
}
tools() {
  local dir=$plugins/Tessaline
  # No --plugin: each tool must find the Tessaline.so beside its folder.
  "$dir/Tools/tessaline-render" --list | grep '^0 *Preset ' >/dev/null || { echo "tessaline-render --list"; return 1; }
  # A square wave of 441 Hz (A4 by the name's count, MIDI 69), half a second, in a "Keys" folder.
  mkdir -p "$work/samples/Keys"
  python3 - "$work/samples/Keys/Square A4.wav" <<'PY'
import struct, sys
data = b"".join(struct.pack("<h", 8000 if (i // 50) % 2 else -8000) for i in range(22050))
header = struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16)
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + header + b"data" +
                              struct.pack("<I", len(data)) + data)
PY
  "$dir/Tools/tessaline-library" scan "$work/samples" | grep 'Square A4.wav  Keys (top folder)' >/dev/null ||
    { echo "tessaline-library scan"; return 1; }
  if ! "$dir/Tools/tessaline-library" play "$work/samples/Keys/Square A4.wav" --out "$work/play.wav" --tail 0.1 ||
      [ ! -s "$work/play.wav" ]; then
    echo "tessaline-library play"; return 1
  fi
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
check "layout: Tessaline.so, INSTALL.txt, CHANGES.md, the guide, Content/Samples/README.txt (x86-64: Tools)" layout
check "unpacks into a VST2 Plugins folder" tar -xzf "$archive" -C "$plugins"
check "version: archive name, install text with the commit, change log" versioned
check "install text: where to copy, the folder tree and depth, limits, note names, the index file" install_text
check "guide: every parameter the plug-in shows, its pictures, its web page" guide
processor=x86_64; [ "$arch" = armhf ] && processor=armv7l
check "linkage of the packaged plug-in" scripts/check-linkage.sh "$plugins/Tessaline/Tessaline.so" "$processor"
check "loads from VST2 Plugins/Tessaline and plays through the VST interface" loads
[ "$arch" = x86_64 ] && check "tools: tessaline-render and tessaline-library use the packaged plug-in" tools
exit $failed
