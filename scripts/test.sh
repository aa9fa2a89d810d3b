#!/usr/bin/env bash
# Installs what is missing (building, running and the tests), then runs every
# stage: the tests in a normal build and under AddressSanitizer and
# UndefinedBehaviorSanitizer (the presets in CMakePresets.json), then a short
# fuzzing pass. Every stage runs even when one before it failed. Each test
# that is skipped is listed with its reason; the run ends with one line per
# stage (passed, failed or skipped, and its time) and exits with 1 when any
# stage failed. Installs nothing into the system beyond the missing Debian
# packages: the package check builds the package and examines it without
# installing it.
#
#   bash scripts/test.sh
#   KORVANEL_JOBS=8 FUZZ_SECONDS=10 bash scripts/test.sh
#
# KORVANEL_JOBS caps the parallel jobs (default: every core); FUZZ_SECONDS is
# the fuzzing time per target (default 60; 0 skips the fuzzing).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
export KORVANEL_JOBS="${KORVANEL_JOBS:-$(nproc)}"
jobs="$KORVANEL_JOBS"

summary=()
failed=0

# Runs one stage: its name, then the command. Status 77 means skipped.
stage() {
  local name="$1"
  shift
  local start=$SECONDS status=0 verdict
  echo "== $name"
  "$@" || status=$?
  case "$status" in
    0) verdict=passed ;;
    77) verdict=skipped ;;
    *)
      verdict=failed
      failed=$((failed + 1))
      ;;
  esac
  local took=$((SECONDS - start))
  summary+=("$(printf '%-34s %-8s %3d min %02d s' "$name" "$verdict" $((took / 60)) $((took % 60)))")
}

# Builds a preset and runs its tests, then lists the skipped tests and why.
suite() {
  local preset="$1" dir="$2" status=0
  cmake --preset "$preset" >/dev/null || return 1
  cmake --build --preset "$preset" -j"$jobs" || return 1
  ctest --preset "$preset" -j"$jobs" --output-junit "$root/$dir/ctest-junit.xml" || status=1
  python3 scripts/skipped_tests.py "$root/$dir/ctest-junit.xml" || status=1
  return "$status"
}

fuzzing() {
  if [ "${FUZZ_SECONDS:-60}" = 0 ]; then
    echo "skipped: FUZZ_SECONDS=0"
    return 77
  fi
  bash scripts/fuzz.sh "$root/build-fuzz"
}

stage "setup (missing packages)" bash scripts/setup.sh --tests
stage "normal build and tests" suite default build
stage "sanitizer build and tests" suite asan build-asan
stage "fuzzing (${FUZZ_SECONDS:-60} s per target)" fuzzing

echo "== summary"
printf '%s\n' "${summary[@]}"
passed=$(printf '%s\n' "${summary[@]}" | grep -c ' passed ')
skipped=$(printf '%s\n' "${summary[@]}" | grep -c ' skipped ')
echo "stages: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
