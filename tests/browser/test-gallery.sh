#!/usr/bin/env bash
# The preset gallery: the generator's own tests (test_gallery_page.py), then the page in a real browser: headless
# Chromium opens GALLERY/index.html and check_gallery.py checks the
# entries, every picture and audio file, each entry's loudness and peak, that only heard settings are listed, the
# guide it links, the console, and writes GALLERY/screenshot.png. Then the check is shown to catch what it is for:
# on a copy with a missing picture, an audio file that is no audio, a page that logs an error, an entry without its
# loudness, a setting of an empty slot and no guide, it must fail and name all six. Prints one "PASS" or "FAIL"
# line per check; exits 1 when any failed.
#
#   tests/browser/test-gallery.sh GALLERY_DIR EXPECTED_ENTRIES
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# = 2 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
gallery=$1 expected=$2
failed=0

if output=$(python3 "$here/test_gallery_page.py" 2>&1); then
  echo "PASS gallery generator: listing, names and phrases, heard settings, loudness, escaping and links, waveform, a whole small gallery"
else
  echo "FAIL gallery generator"; failed=1; echo "$output" | sed 's/^/    /'
fi

if output=$(python3 "$here/check_gallery.py" "$gallery/index.html" --expect "$expected" 2>&1); then
  echo "PASS gallery page: $expected entries, every picture and audio file loads, loudness, heard settings, the guide, no console error"
else
  echo "FAIL gallery page"; failed=1
fi
echo "$output" | sed 's/^/    /'

broken=$(mktemp -d)
trap 'rm -rf "$broken"' EXIT
cp -lr "$gallery"/. "$broken"/ 2>/dev/null || cp -r "$gallery"/. "$broken"/
rm -f "$broken/02-waveform.png" "$broken/03.flac" "$broken/index.html" "$broken/screenshot.png" "$broken/guide.html"
printf 'this is not audio' > "$broken/03.flac"
# A logged error, the first entry's loudness gone, an empty slot's setting in the first settings list.
sed -e 's|</body>|<script>console.error("gallery test: a logged error")</script></body>|' \
  -e '0,/data-lufs="[^"]*"/s/data-lufs="[^"]*"/data-lufs=""/' \
  -e '0,/<ul class="settings">/s/<ul class="settings">/<ul class="settings"><li><span class="name">S5 Sound<\/span><span class="value">Empty<\/span><\/li>/' \
  "$gallery/index.html" > "$broken/index.html"
output=$(python3 "$here/check_gallery.py" "$broken/index.html" --expect "$expected" 2>&1)
status=$?
missing=""
for word in 02-waveform.png 03.flac "gallery test: a logged error" "FAIL every entry shows its loudness" \
    "S5 Sound Empty (slot 5 is off or empty)" "guide.html does not open"; do
  grep -qF "$word" <<<"$output" || missing="$missing [$word]"
done
if [ $status = 1 ] && [ -z "$missing" ]; then
  echo "PASS the check fails on a missing picture, a broken audio file, a console error, a missing loudness, an empty slot's setting and a missing guide, naming each"
else
  echo "FAIL the check on a broken gallery: exit $status, not named:${missing:- none}"; failed=1
  echo "$output" | sed 's/^/    /'
fi
exit $failed
