#!/usr/bin/env bash
# The main job on the bundled defaults: builds the package, installs the printer
# "KESTRON R-42" into a fresh platform root and shows what the spooler now knows of it.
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
echo "Done: the driver files were copied into the driver directory of the platform root and the"
echo "printer was registered; the lines above are the spooler's own answer (GetPrinterW and"
echo "GetPrinterDriverW). Modules marked as not built yet arrive with later work."
