#!/usr/bin/env bash
# Every check of the tree in one run, saying which failed: formatting, the plain test suite,
# the sanitizer test suite, and when asked: --tidy runs clang-tidy over the compiled sources,
# --fuzz builds the libFuzzer targets with clang and runs each over its seeds for a while.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()

sources=$(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror $sources >/dev/null 2>&1; then
  failed+=("format (run: clang-format -i \$(git ls-files '*.cpp' '*.h'))")
fi
bash scripts/test.sh default || failed+=("tests")
bash scripts/test.sh asan || failed+=("sanitizer tests")
for option in "$@"; do
  case $option in
    --tidy)
      run-clang-tidy -quiet -p build $(git ls-files '*.cpp' | grep -v '^tests/') >/dev/null ||
        failed+=("clang-tidy") ;;
    --fuzz)
      { CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DR42_FUZZERS=ON -DR42_BENCHMARKS=OFF >/dev/null &&
        cmake --build build-fuzz &&
        ctest --test-dir build-fuzz -L fuzz --output-on-failure; } || failed+=("fuzz") ;;
  esac
done

if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "all checks passed"
