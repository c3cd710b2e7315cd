#!/usr/bin/env bash
# Every check of the tree in one run, saying which failed: formatting, the plain test suite,
# the sanitizer test suite, and (when asked with --tidy) clang-tidy over the compiled sources.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()

sources=$(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror $sources >/dev/null 2>&1; then
  failed+=("format (run: clang-format -i \$(git ls-files '*.cpp' '*.h'))")
fi
bash scripts/test.sh default || failed+=("tests")
bash scripts/test.sh asan || failed+=("sanitizer tests")
if [[ ${1:-} == --tidy ]]; then
  run-clang-tidy -quiet -p build $(git ls-files '*.cpp' | grep -v '^tests/') >/dev/null || failed+=("clang-tidy")
fi

if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "all checks passed"
