#!/usr/bin/env bash
# Runs the print benchmark briefly and measures the peak resident size of r42print printing a
# 6000 x 4000 JPEG, against the target: the decoded photo (72 MB) plus 48 MiB.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${BUILD:-build}/out
"$out/print_bench" --benchmark_min_time=0.1 "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$out/r42install" --root "$work/root" >/dev/null
"$out/print_bench" --write-jpeg "$work/large.jpg" 6000 4000
python3 - "$out/r42print" "$work/root" "$work/large.jpg" <<'PY'
import resource, subprocess, sys
r42print, root, photo = sys.argv[1:4]
subprocess.run([r42print, "--root", root, photo], check=True, stderr=subprocess.DEVNULL)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
target = 6000 * 4000 * 3 + 48 * 1024 * 1024
print(f"Peak resident size of r42print on a 6000 x 4000 JPEG: {peak / 2**20:.1f} MiB "
      f"(target < {target / 2**20:.1f} MiB: {'met' if peak < target else 'missed'})")
PY
