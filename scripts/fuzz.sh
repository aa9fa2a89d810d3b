#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS seconds
# (default 60) on its corpus in fuzz/corpus/<target>. Exits non-zero when any
# target finds a crash, a sanitizer report or a broken invariant; the input
# that did it is kept in <build>/fuzz-artifacts.
#
#   bash scripts/fuzz.sh [build-dir]      (default: build-fuzz)
#   FUZZ_SECONDS=600 FUZZ_TARGETS="load program" bash scripts/fuzz.sh
#
# New inputs the fuzzer finds go to <build>/fuzz-corpus/<target>, not into
# the repository; copy the interesting ones into fuzz/corpus by hand.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
targets="${FUZZ_TARGETS:-leading_number number_text load program import}"
jobs="${KORVANEL_JOBS:-$(nproc)}"

(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" --target fuzzers -j"$jobs"

mkdir -p "$build/fuzz-artifacts"
# The whole-program target makes one directory per input; keep them in memory
# where possible.
scratch="$(mktemp -d "${FUZZ_TMPDIR:-/dev/shm}/korvanel-fuzz-run-XXXXXX" 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

declare -A max_len=([leading_number]=256 [number_text]=64 [load]=16384 [program]=2048 [import]=4096)
failed=()
for t in $targets; do
  corpus="$build/fuzz-corpus/$t"
  mkdir -p "$corpus"
  log="$build/fuzz-artifacts/$t.log"
  echo "== fuzzing $t for ${seconds}s"
  status=0
  (cd "$scratch" && TMPDIR="$scratch" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -max_len="${max_len[$t]}" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$t-" "$corpus" "$root/fuzz/corpus/$t") \
    >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)"
  if [ "$status" -ne 0 ]; then
    echo "   FAILED (status $status, ${runs:-?} inputs tried); see $log"
    grep -m 5 -E 'invariant broken|ERROR: |runtime error|deadly signal|Test unit written' "$log" || true
    failed+=("$t")
  else
    echo "   ok: ${runs:-?} inputs tried, $cov, 0 failures"
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found failures in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no failures"
