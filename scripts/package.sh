#!/usr/bin/env bash
# Builds the plug-in for both targets and writes the release packages into dist/:
#
#   Tessaline-VERSION-armhf.tar.gz    the MPC (32-bit ARM Linux, hard-float, glibc 2.31)
#   Tessaline-VERSION-x86_64.tar.gz   desktop Linux hosts
#   Tessaline-VERSION-SHA256SUMS.txt  the SHA-256 of both archives (check with sha256sum -c)
#
# VERSION is `git describe --tags --always --dirty`. Each archive unpacks to a Tessaline/ folder laid out for a
# "VST2 Plugins" folder: Tessaline.so (stripped), INSTALL.txt, and Content/Samples/ holding only README.txt. Each
# plug-in passes scripts/check-linkage.sh before it is packed. The archives are reproducible: names sorted, owner 0,
# every time stamp the commit's, so the same commit gives the same bytes.
# Environment: JOBS (default nproc).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
. scripts/lib/native.sh

build_both_targets

version=$(git describe --tags --always --dirty)
stamp=$(git log -1 --format=%ct)
stage=build/package   # inside the checkout, so the armhf build root sees it too
mkdir -p dist

# install_text ARCH: the install text of the package for ARCH.
install_text() {
  local tab=$'\t'
  if [ "$1" = armhf ]; then
    cat <<TEXT
Tessaline $version for the MPC (32-bit ARM Linux, armhf)

INSTALLING
Copy the whole Tessaline folder into the "VST2 Plugins" folder on the drive
where the MPC looks for plug-ins, so that the plug-in ends up as

    VST2 Plugins/Tessaline/Tessaline.so

and rescan plug-ins on the MPC. Nothing else is needed: the 48 built-in sounds
and the 40 factory presets are inside Tessaline.so.
TEXT
  else
    cat <<TEXT
Tessaline $version for desktop Linux hosts (x86-64)

INSTALLING
Copy the whole Tessaline folder into the folder your host scans for VST 2
plug-ins, so that the plug-in ends up as Tessaline/Tessaline.so inside it, and
rescan plug-ins. Nothing else is needed: the 48 built-in sounds and the 40
factory presets are inside Tessaline.so. The folders "next to VST2 Plugins"
below are searched only when that folder is named "VST2 Plugins".
TEXT
  fi
  cat <<TEXT

WHERE YOUR SAMPLES MAY LIVE
Tessaline plays RIFF WAVE files (.wav; 8, 16, 24 or 32-bit integer or 32-bit
float; 1 to 16 channels). When it starts it looks for them, in subfolders too
(six levels deep), in these places:

  - Tessaline/Content/Samples, inside this folder
  - the folders "Tessaline Samples", "One Shots" and "Samples" next to the
    "VST2 Plugins" folder
  - sample pools: folders whose names end in "_[ProjectData]", next to the
    "VST2 Plugins" folder or up to three folder levels below the folder that
    holds it; their sounds show the pool's name in parentheses

Files added later are found the next time the plug-in is loaded. If the
environment variable MPC_PLUGIN_FOLDER names a folder, Tessaline uses that
folder in place of its own for Content/Samples.

THE INDEX FILE tessaline_index.txt
Any of these sample folders may hold a plain text file named
tessaline_index.txt directly inside it. It tells Tessaline the category and
the root note of your files, so that it does not have to guess the category
from the names or detect the pitch. Tessaline only reads it, never writes it.

One line per file, three fields separated by TAB characters:
  1. the file's path from that folder, with / between folder names
     (upper and lower case do not matter)
  2. the category: Bass, Lead, Pluck, Pad, Keys, Bell, Chord, Arp, Brass,
     Strings, Guitar, Vocal, Synth, FX or Other (anything else: decided from
     the names as usual)
  3. the root note as a MIDI note number, 60 being C3 (fractions allowed),
     or - for none
Lines starting with # are comments. An example line (the gaps are TABs):

Bass/Sub 808.wav${tab}Bass${tab}36
TEXT
}

samples_text() {
  cat <<TEXT
Put your own samples here: RIFF WAVE files (.wav), in subfolders if you like
(six levels deep). Tessaline finds them when it starts, sorts them into
categories by their folder and file names, and plays them in its slots.

A file named tessaline_index.txt in this folder can state the category and
root note of each file; ../../INSTALL.txt says how.
TEXT
}

for arch in x86_64 armhf; do
  dir=$stage/$arch/Tessaline
  rm -rf "${stage:?}/$arch"
  mkdir -p "$dir/Content/Samples"
  if [ "$arch" = armhf ]; then
    scripts/armhf.sh --exec . build/armhf arm-linux-gnueabihf-strip --strip-unneeded \
      -o "$repo/$dir/Tessaline.so" plugin/Tessaline/Tessaline.so
    processor=armv7l
  else
    strip --strip-unneeded -o "$dir/Tessaline.so" build/x86_64/plugin/Tessaline/Tessaline.so
    processor=x86_64
  fi
  echo "=== $arch: linkage of the packaged plug-in"
  scripts/check-linkage.sh "$dir/Tessaline.so" "$processor"
  install_text "$arch" > "$dir/INSTALL.txt"
  samples_text > "$dir/Content/Samples/README.txt"
  archive=dist/Tessaline-$version-$arch.tar.gz
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" --mode='u=rwX,go=rX' \
    -C "$stage/$arch" -cf - Tessaline | gzip -9n > "$archive"
done

sums=Tessaline-$version-SHA256SUMS.txt
(cd dist && sha256sum "Tessaline-$version-x86_64.tar.gz" "Tessaline-$version-armhf.tar.gz" > "$sums")
echo
echo "packages in $repo/dist:"
for f in "Tessaline-$version-armhf.tar.gz" "Tessaline-$version-x86_64.tar.gz" "$sums"; do
  printf '  %-44s %8d bytes\n' "$f" "$(stat -c %s "dist/$f")"
done
