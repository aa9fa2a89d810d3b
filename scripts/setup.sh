#!/usr/bin/env bash
# Installs the Debian packages that are missing, skipping those already
# present; safe to run again.
#
#   bash scripts/setup.sh           what building and running the program need
#   bash scripts/setup.sh --tests   that, and what the tests, benchmarks,
#                                   fuzzing and the package check add
set -euo pipefail

# Building and running: the compiler and CMake, the ncurses, ALSA and CUPS
# headers (the program loads libasound and libcups when first used; the
# -dev packages bring them), libcsv for the CSV import, and the terminfo
# entries of less common terminals.
packages=(
  build-essential cmake pkg-config
  libncurses-dev ncurses-term libasound2-dev libcups2-dev libcsv-dev
)
# The tests add: clang for libFuzzer, GoogleTest and Google Benchmark, tmux
# to drive the program, valgrind, the print spooler, sound tools, dialog, GNU
# time and Python for the whole-process figures, a UTF-8 locale, what builds
# and checks the Debian package (debhelper, lintian, hardening-check from
# devscripts, mmdebstrap for the chroots its builds and autopkgtest run in),
# its manual page and its bash completion (and shellcheck, which checks the
# completion); for the printing tests' queue that renders text, the spooler's
# filters, a monospaced font, and what reads the text back out of the PDF;
# LibreOffice's spreadsheet, to open an export and save it back as a user
# would.
test_packages=(
  clang libgtest-dev libgmock-dev libbenchmark-dev
  tmux valgrind cups cups-client cups-bsd
  alsa-utils dialog time python3 locales strace
  dpkg-dev debhelper devscripts lintian mmdebstrap mandoc man-db bash-completion shellcheck
  cups-filters fonts-dejavu-core python3-pypdf python3-fonttools
  libreoffice-calc-nogui
)

case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: bash scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "setup.sh: missing ${missing[*]}; run it as root (or with sudo) to install them" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
