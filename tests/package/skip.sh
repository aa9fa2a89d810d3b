# shellcheck shell=bash
# The one way a check script skips: sourced by the scripts in this folder.
# skip REASON prints "skipped: REASON" (scripts/skipped_tests.py lists it)
# and exits with 77, the skip status the tests are registered with
# (SKIP_RETURN_CODE); skip_without TOOL... skips unless every tool is on
# PATH.

skip() {
  echo "skipped: $*"
  exit 77
}

skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      skip "needs $tool, which is not installed (bash scripts/setup.sh --tests installs it)"
    fi
  done
}
