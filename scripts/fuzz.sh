#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and fuzzes every target for a bounded
# time, all at once, or only the targets named. Usage:
#   scripts/fuzz.sh [SECONDS-PER-TARGET (default 20)] [build-only | TARGET...]
# A long run of one target on a core of its own: scripts/fuzz.sh 600 colorproc_band_fuzz
# (ten minutes); the targets are listed in build-fuzz/fuzz-targets.txt.
#
# New inputs go to a scratch corpus in build-fuzz/, never into the seeds. A target that crashes,
# hangs (5 s for one input) or runs out of memory (256 MB unless the target says otherwise) fails
# the run; its input is kept as build-fuzz/fuzz-findings/<target>/crash-* (or timeout-, oom-):
# add it to the target's seeds (fuzz/<area>/seeds/...), where the suite replays it in every
# build from then on, and mend the fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DR42_FUZZERS=ON -DR42_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target r42_fuzzers
[[ ${2:-} == build-only ]] && exit 0
chosen=("${@:2}")

# AddressSanitizer holds freed memory back (256 MB by default) to catch late uses; at thousands
# of runs a second that alone would pass the memory limit, which is meant for what a target keeps.
export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

findings=$build/fuzz-findings
rm -rf "$findings"
pids=() names=()
while IFS='|' read -r target seeds memory; do
  [[ -z $target ]] && continue
  if ((${#chosen[@]})) && [[ ! " ${chosen[*]} " == *" $target "* ]]; then continue; fi
  mkdir -p "$findings/$target" "$build/fuzz-corpus/$target"
  "$build/out/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb="${memory:-256}" \
      -artifact_prefix="$findings/$target/" -print_final_stats=1 \
      "$build/fuzz-corpus/$target" "$seeds" >"$findings/$target.log" 2>&1 &
  pids+=($!) names+=("$target")
done < "$build/fuzz-targets.txt"

failed=0
for i in "${!pids[@]}"; do
  target=${names[$i]} log=$findings/${names[$i]}.log
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # A target stopped while reading its seeds has printed no coverage yet.
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  printf '%-28s %-6s %8s runs/s %6s edges\n' "$target" "$status" "${runs:-?}" "${edges:-?}"
  [[ $status == ok ]] || { tail -30 "$log"; ls "$findings/$target"; }
done
exit $failed
