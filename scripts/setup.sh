#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need,
# skipping those already present. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang
  libncurses-dev ncurses-term libasound2-dev alsa-utils libcups2-dev cups cups-client cups-bsd
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux valgrind dialog time python3 locales strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
