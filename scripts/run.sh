#!/usr/bin/env bash
# Installs what building and running need, builds the program and starts it
# in the current directory (where it keeps videos.dat). The build's output
# is shown only when it fails.
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! (cd "$root" && cmake --preset program && cmake --build --preset program -j"$(nproc)") \
    >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed (output above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
cd "$here"
exec "$root/build-program/korvanel" "$@"
