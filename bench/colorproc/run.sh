#!/bin/sh
# Installs the image processor benchmark's peers, builds it and runs it on one core.
# Usage: bench/colorproc/run.sh [build directory [benchmark options]]
# (default build directory: build-bench in the source tree)
set -e
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build-bench}
[ $# -gt 0 ] && shift

apt-get install -y imagemagick libmagickcore-6.q16-dev libvips-dev libvips-tools libbenchmark-dev pkg-config

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DR42_BENCHMARKS=ON
cmake --build "$build_dir" --target colorproc colorproc_bench -j6
# The benchmark holds each figure to one core itself, or lets IPProc use all cores where it
# says so; the output directory is where the module is found.
R42_OUTPUT_DIR="$build_dir/out" "$build_dir/out/colorproc_bench" "$@"
