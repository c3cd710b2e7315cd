#!/bin/sh
# Builds the image editor benchmark and runs it on one core.
# Usage: bench/pageart/run.sh [build directory [benchmark options]]
# (default build directory: build-bench in the source tree)
set -e
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build-bench}
[ $# -gt 0 ] && shift

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DR42_BENCHMARKS=ON
cmake --build "$build_dir" --target pageart pageart_bench -j6
# One core; the output directory is where the module is found.
R42_OUTPUT_DIR="$build_dir/out" taskset -c 0 "$build_dir/out/pageart_bench" "$@"
