#!/usr/bin/env bash
# Installs what is missing (building, running and the tests), then builds and
# runs every test: once in a normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (the presets in CMakePresets.json), then a short
# fuzzing pass. The package check among the tests needs root and says so
# when it is skipped.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh --tests
jobs="$(nproc)"

run_suite() {
  local preset="$1"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
}

echo "== normal build"
run_suite default
echo "== sanitizer build (ASan + UBSan)"
run_suite asan
echo "== fuzzing (libFuzzer + ASan/UBSan, ${FUZZ_SECONDS:-60} s per target)"
bash scripts/fuzz.sh "$root/build-fuzz"
