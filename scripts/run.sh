#!/usr/bin/env bash
# The main job on the bundled defaults: builds the package, installs the printer
# "KESTRON R-42" into a fresh platform root, shows what the spooler knows of it, prints the
# bundled sample photo and sample document through the driver to the printer's port (a file in
# the root), and shows what reached the port: command by command, and a picture of every sheet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh default

root=$PWD/build/demo-root
pictures=$PWD/build/demo-planes
rm -rf "$root" "$pictures"
echo
echo "== Installing the driver package into a fresh platform root: $root"
build/out/r42install --root "$root"
echo
echo "== The printer as the spooler reports it"
build/out/r42printer --root "$root" show "KESTRON R-42"
echo
echo "== Printing the sample photo and the sample document (one job, two pages)"
build/out/r42print --root "$root" install/samples/sample-photo.jpg install/samples/sample-document.r42
echo
echo "== What reached the printer's port"
build/out/r42testpage --root "$root" --show-port --planes "$pictures"
echo
echo "== The printed sheets: the port's bytes read by the printer emulator"
rm -rf build/demo-sheets
build/out/r42emu --root "$root" --png build/demo-sheets 'C:\OUTPUT\R42.PRN'
echo
echo "Done: r42print drew a JPEG photo (fitted and turned to the paper) and a text page of lines,"
echo "curves, shapes, hatches, fills and text on a printer device context; the platform's GDI host"
echo "replayed each page band by band into rasterdrv.so, whose engine rendered the bands and whose"
echo "back end sent them through the image editor and the image processor to the port. The printer"
echo "emulator checked the port's bytes command by command; the sheets as the printer prints them,"
echo "the three passes laid over each other, are in build/demo-sheets as PNG pictures (and as PPM"
echo "pictures in $pictures)."
