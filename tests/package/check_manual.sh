#!/usr/bin/env bash
# The manual page renders without a single warning from either formatter:
# mandoc's lint and groff with all warnings on.
#
#   bash tests/package/check_manual.sh PAGE
set -euo pipefail
page="${1:?usage: check_manual.sh PAGE}"
# shellcheck source=tests/package/skip.sh
source "$(dirname "$0")/skip.sh"
skip_without mandoc groff
status=0
if ! mandoc -T lint -W style "$page"; then
  echo "FAILED: mandoc -T lint -W style reports the above" >&2
  status=1
fi
warnings="$(groff -ww -man -Tutf8 -z "$page" 2>&1)"
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  echo "FAILED: groff -ww reports the above" >&2
  status=1
fi
exit "$status"
