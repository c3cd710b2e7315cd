#!/usr/bin/env bash
# The main job on the bundled defaults: builds the package, installs the printer
# "KESTRON R-42" into a fresh platform root, shows what the spooler knows of it, and prints a
# test sheet through the driver's output side into the byte stream the printer receives.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh default

root=$PWD/build/demo-root
rm -rf "$root"
echo
echo "== Installing the driver package into a fresh platform root: $root"
build/out/r42install --root "$root"
echo
echo "== The printer as the spooler reports it"
build/out/r42printer --root "$root" show "KESTRON R-42"
echo
echo "== Printing a test sheet with the defaults of the shipped device description"
mkdir -p build/demo-planes
build/out/r42testpage --root "$root" --planes build/demo-planes
echo
echo "== The printed sheets: the port's bytes read by the printer emulator"
rm -rf build/demo-sheets
build/out/r42emu --root "$root" --png build/demo-sheets 'C:\OUTPUT\R42.PRN'
echo
echo "Done: the driver package was installed into $root and the printer registered (the spooler's"
echo "own answer is shown above); a test sheet went through the settings library, the output side,"
echo "the image editor and the image processor to the printer's port, whose bytes are summarised"
echo "above. The three colour planes of the sheet are in build/demo-planes as PGM pictures."
echo "The printer emulator checked the port's bytes command by command; the sheets as the printer"
echo "prints them, the three passes laid over each other, are in build/demo-sheets as PNG pictures."
echo "Modules marked as not built yet (the graphics driver's drawing side, the printer interface"
echo "and the dialog manager) arrive with later work; until then documents cannot be printed."
