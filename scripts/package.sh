#!/usr/bin/env bash
# Builds the plug-in for both targets and writes the release packages into dist/:
#
#   Tessaline-VERSION-armhf.tar.gz    the MPC (32-bit ARM Linux, hard-float, glibc 2.31)
#   Tessaline-VERSION-x86_64.tar.gz   desktop Linux hosts, with the two command-line tools
#   Tessaline-VERSION-SHA256SUMS.txt  the SHA-256 of both archives (check with sha256sum -c)
#
# VERSION is the line in the VERSION file; INSTALL.txt names the commit too (`git describe --tags --always
# --dirty`). Each archive unpacks to a Tessaline/ folder laid out for a "VST2 Plugins" folder: Tessaline.so
# (stripped), INSTALL.txt, CHANGES.md, the guide (guide.md, guide.html made from it, and its pictures in guide/),
# and Content/Samples/ holding only README.txt; the x86-64 archive also holds Tools/tessaline-render and
# Tools/tessaline-library (stripped). Each plug-in passes scripts/check-linkage.sh before it is packed. The
# archives are reproducible: names sorted, owner 0, every time stamp the commit's, so the same commit gives the
# same bytes.
# Environment: JOBS (default nproc).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-$(nproc)}
. scripts/lib/native.sh

build_both_targets

version=$(head -n 1 VERSION)
commit=$(git describe --tags --always --dirty)
stamp=$(git log -1 --format=%ct)
stage=build/package   # inside the checkout, so the armhf build root sees it too
mkdir -p dist

# install_text ARCH: the install text of the package for ARCH.
install_text() {
  local tab=$'\t'
  if [ "$1" = armhf ]; then
    echo "Tessaline $version for the MPC (32-bit ARM Linux, armhf)"
  else
    echo "Tessaline $version for desktop Linux hosts (x86-64)"
  fi
  cat <<TEXT
Built from commit $commit. CHANGES.md lists what each version brought.

WHAT IS IN THIS FOLDER
  Tessaline.so      the plug-in (the 48 built-in sounds and the 40 factory
                    presets are inside it)
  INSTALL.txt       this text
  CHANGES.md        what each version brought
  guide.html        the guide to every parameter (open it in a web browser;
  guide.md          guide.md is the same text, guide/ holds its pictures)
  Content/Samples/  the place for your own samples
TEXT
  if [ "$1" = armhf ]; then
    cat <<TEXT

INSTALLING ON THE MPC
Copy the whole Tessaline folder into the "VST2 Plugins" folder on the drive
where the MPC looks for plug-ins, so that the plug-in ends up as

    VST2 Plugins/Tessaline/Tessaline.so

and rescan plug-ins on the MPC. Nothing else is needed.
TEXT
  else
    cat <<TEXT
  Tools/            tessaline-library and tessaline-render (see TOOLS below)

INSTALLING IN A DESKTOP HOST
Copy the whole Tessaline folder into a folder your host scans for VST 2
plug-ins, so that the plug-in ends up as Tessaline/Tessaline.so inside it, and
rescan plug-ins. Ardour, for example, looks in ~/.lxvst, or, when the
environment variable LXVST_PATH is set, in the folders it names (separated by
':'); other hosts have a setting for their VST 2 folders. For example:

    mkdir -p ~/.lxvst && cp -r Tessaline ~/.lxvst/

The folders "next to VST2 Plugins" below are searched only when the folder
holding Tessaline is named "VST2 Plugins" (for example ~/VST2 Plugins, named
in LXVST_PATH); in ~/.lxvst only Tessaline/Content/Samples is searched.
TEXT
  fi
  cat <<TEXT

WHERE YOUR SAMPLES MAY LIVE
Tessaline plays RIFF WAVE files (.wav; 8, 16, 24 or 32-bit integer or 32-bit
float; 1 to 16 channels, of which it keeps the first two). When it starts it
looks for them in these places, in this order:

  - Tessaline/Content/Samples, inside this folder
  - the folders "Tessaline Samples", "One Shots" and "Samples" next to the
    "VST2 Plugins" folder
  - sample pools: folders whose names end in "_[ProjectData]", next to the
    "VST2 Plugins" folder or inside folders up to three levels below the
    folder that holds it (so at most four levels down); their sounds show the
    pool's name in parentheses, "Kick (Pool: Beat 12)"

On a drive the layout looks like this:

    (the drive, or the folder that holds "VST2 Plugins")
    +-- VST2 Plugins/
    |   +-- Tessaline/
    |       +-- Tessaline.so
    |       +-- INSTALL.txt
    |       +-- Content/
    |           +-- Samples/                  your samples
    |               +-- tessaline_index.txt   (optional, see below)
    |               +-- Kick 01.wav
    |               +-- Keys/
    |                   +-- Rhodes C3.wav
    +-- Tessaline Samples/                    searched too
    +-- One Shots/                            searched too
    +-- Samples/                              searched too
    +-- Beat 12_[ProjectData]/                a sample pool
    +-- Projects/
        +-- 2027/
            +-- January/
                +-- Song_[ProjectData]/       a pool four levels down

In every one of these folders Tessaline finds the files in the folder itself
and in its subfolders down to six levels below it (seven folder levels in
all): Samples/1/2/3/4/5/6/a.wav is found, Samples/1/2/3/4/5/6/7/a.wav is not.
Names beginning with "." and files not ending in ".wav" are passed over.

Limits to know:
  - The library holds at most 4,095 sounds, the 48 built-in sounds included,
    so at most 4,047 of your files; files past that are not listed.
  - A slot keeps at most the first 8 seconds of a file; longer files are cut
    there (with a short fade at the cut).
  - Files added later are found the next time the plug-in is loaded.

If the environment variable MPC_PLUGIN_FOLDER names a folder, Tessaline uses
that folder in place of its own Tessaline folder: your samples must then be in
its Content/Samples subfolder ("\$MPC_PLUGIN_FOLDER/Content/Samples"); a file
placed directly in the MPC_PLUGIN_FOLDER folder is not found. The folders
next to "VST2 Plugins" are then searched only when MPC_PLUGIN_FOLDER itself
lies inside a folder named "VST2 Plugins".

NOTE NAMES AND ROOT NOTES
Tessaline names notes with MIDI note 60 as C3 (the slot's root, the S1 Info
text). A key in a file name is read the other way, with C4 as MIDI note 60, as
most sample packs name their files: "Rhodes C3.wav" means MIDI note 48, which
Tessaline shows as C2. So a file named "... C4" plays at its own pitch on the
key Tessaline calls C3. When a sample sounds out of tune, the tool
tessaline-library (in the x86-64 package, see TOOLS) shows for every file the
root that Tessaline decided and why.

THE INDEX FILE tessaline_index.txt
Any of these sample folders may hold a plain text file named
tessaline_index.txt directly inside it. It tells Tessaline the category and
the root note of your files, so that it does not have to guess the category
from the names or detect the pitch. Tessaline only reads it, never writes it
(tessaline-library index FOLDER writes one for you).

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
  if [ "$1" = x86_64 ]; then
    cat <<TEXT

TOOLS
Tools/tessaline-library shows a sample folder as the instrument sees it (the
category, the root and where it came from, the length kept), writes the
folder's tessaline_index.txt, and plays one file through the plug-in:

    Tessaline/Tools/tessaline-library scan "My Samples"
    Tessaline/Tools/tessaline-library index "My Samples"
    Tessaline/Tools/tessaline-library play "My Samples/Keys/Rhodes C3.wav" --out rhodes.wav

Tools/tessaline-render plays MIDI files through the plug-in into WAV, FLAC or
Ogg files and lists its parameters and presets:

    Tessaline/Tools/tessaline-render --list
    Tessaline/Tools/tessaline-render --midi song.mid --set "Preset=7" --out song.wav

Both use the Tessaline.so of this folder unless --plugin names another, and
both tell their options with --help. They need Debian 12 (bookworm) or newer,
or another x86-64 Linux with glibc 2.34 or newer, and the libraries of the
Debian packages libsndfile1 and libstdc++6:

    sudo apt-get install libsndfile1 libstdc++6
TEXT
  fi
}

samples_text() {
  cat <<TEXT
Put your own samples here: RIFF WAVE files (.wav), in subfolders if you like
(down to six levels below this folder). Tessaline finds them when it starts,
sorts them into categories by their folder and file names, and plays them in
its slots (the first 8 seconds of each file).

A file named tessaline_index.txt in this folder can state the category and
root note of each file; ../../INSTALL.txt says how.
TEXT
}

for arch in x86_64 armhf; do
  dir=$stage/$arch/Tessaline
  rm -rf "${stage:?}/$arch"
  mkdir -p "$dir/Content/Samples" "$dir/guide"
  if [ "$arch" = armhf ]; then
    scripts/armhf.sh --exec . build/armhf arm-linux-gnueabihf-strip --strip-unneeded \
      -o "$repo/$dir/Tessaline.so" plugin/Tessaline/Tessaline.so
    processor=armv7l
  else
    strip --strip-unneeded -o "$dir/Tessaline.so" build/x86_64/plugin/Tessaline/Tessaline.so
    mkdir -p "$dir/Tools"
    strip -o "$dir/Tools/tessaline-render" build/x86_64/tools/render/tessaline-render
    strip -o "$dir/Tools/tessaline-library" build/x86_64/tools/library/tessaline-library
    processor=x86_64
  fi
  echo "=== $arch: linkage of the packaged plug-in"
  scripts/check-linkage.sh "$dir/Tessaline.so" "$processor"
  install_text "$arch" > "$dir/INSTALL.txt"
  samples_text > "$dir/Content/Samples/README.txt"
  cp CHANGES.md docs/guide.md "$dir/"
  cp docs/guide/*.png "$dir/guide/"
  # Debian's Python, with the markdown module that setup installs.
  /usr/bin/python3 tools/guide/guide_html.py docs/guide.md > "$dir/guide.html"
  archive=dist/Tessaline-$version-$arch.tar.gz
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" --mode='u=rwX,go=rX' \
    -C "$stage/$arch" -cf - Tessaline | gzip -9n > "$archive"
done

sums=Tessaline-$version-SHA256SUMS.txt
(cd dist && sha256sum "Tessaline-$version-x86_64.tar.gz" "Tessaline-$version-armhf.tar.gz" > "$sums")
echo
echo "packages in $repo/dist (version $version, commit $commit):"
for f in "Tessaline-$version-armhf.tar.gz" "Tessaline-$version-x86_64.tar.gz" "$sums"; do
  printf '  %-44s %8d bytes\n' "$f" "$(stat -c %s "dist/$f")"
done
