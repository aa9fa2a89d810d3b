#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
jobs="$(nproc)"

run_suite() {
  local dir="$1"; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

echo "== normal build"
run_suite build -DKORVANEL_TESTS=ON -DKORVANEL_BENCH=ON
echo "== sanitizer build (ASan + UBSan)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DKORVANEL_SANITIZE=ON -DKORVANEL_BENCH=OFF
echo "== fuzzing (libFuzzer + ASan/UBSan, ${FUZZ_SECONDS:-60} s per target)"
bash scripts/fuzz.sh "$root/build-fuzz"
