#!/usr/bin/env bash
# Builds the Debian packages, korvanel and korvanel-dbgsym, as Debian builds
# them: dpkg-buildpackage -us -uc -b on a fresh copy of the tracked files
# (the files of the working tree that git tracks, as a clean clone of it
# holds them), with the changelog's date as SOURCE_DATE_EPOCH, so that the
# same sources give the same packages wherever they are built. Needs no
# root (Rules-Requires-Root: no) and installs nothing.
#
#   bash scripts/package.sh OUTDIR
#
# OUTDIR (made if missing) receives the .deb files, the .buildinfo and
# .changes files and build.log; the copy is built in OUTDIR/korvanel-VERSION
# and removed afterwards. The build's output is shown only when it fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:?usage: bash scripts/package.sh OUTDIR}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
src="$out/korvanel-$version"
rm -rf "$src"
mkdir "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z | while IFS= read -r -d '' f; do
    if [ -e "$f" ]; then printf '%s\0' "$f"; fi
  done) | (cd "$root" && xargs -0 cp --parents -t "$src")
else
  (cd "$root" && tar --exclude='./build*' --exclude='./obj-*' --exclude='./debian/korvanel' \
    --exclude='./debian/korvanel-dbgsym' --exclude='./debian/.debhelper' -cf - .) \
    | (cd "$src" && tar -xf -)
fi

SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=${KORVANEL_JOBS:-$(nproc)}}"
if ! (cd "$src" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed (output above)" >&2
  exit 1
fi
rm -rf "$src"
ls "$out"/*.deb
