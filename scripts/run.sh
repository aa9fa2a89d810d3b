#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the current
# directory (where it keeps videos.dat).
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DKORVANEL_TESTS=OFF -DKORVANEL_BENCH=OFF >/dev/null
cmake --build "$root/build" --target korvanel -j"$(nproc)" >/dev/null
cd "$here"
exec "$root/build/korvanel"
