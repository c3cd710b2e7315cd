#!/usr/bin/env bash
# Runs the GDI benchmark briefly: the watermark's printer device context and mask of a band.
set -euo pipefail
cd "$(dirname "$0")/../.."
"${BUILD:-build}/out/gdi_bench" --benchmark_min_time=0.2s "$@"
