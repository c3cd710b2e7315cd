#!/usr/bin/env bash
# The four-up sample sheet of the README: the shipped sample photo and sample document, twice
# each, four to a sheet with a red "SAMPLE" watermark on every page, printed through the driver
# into a fresh platform root; the printer emulator saves the sheet as a picture, and a copy
# reduced to a quarter of its size goes to docs/four-up-watermark.png.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/out/r42print ] || bash scripts/setup.sh default

root=$PWD/build/four-up-root
sheets=$PWD/build/four-up-sheets
rm -rf "$root" "$sheets"
build/out/r42install --root "$root" >/dev/null
photo=install/samples/sample-photo.jpg document=install/samples/sample-document.r42
build/out/r42print --root "$root" -o number-up=4 -o watermark=SAMPLE -o WtmColor=Red \
    -o WtmPosition=2 -o WtmSize=72 -o WtmAngle=60 "$photo" "$document" "$photo" "$document"
build/out/r42emu --root "$root" --png "$sheets" 'C:\OUTPUT\R42.PRN'
mkdir -p docs
pngtopnm "$sheets/sheet-001.png" | pamscale 0.25 | pnmtopng -compression 9 > docs/four-up-watermark.png
echo "docs/four-up-watermark.png: $(stat -c %s docs/four-up-watermark.png) bytes"
