#!/usr/bin/env bash
# Builds the Debian source and binary packages as Debian builds them: the
# upstream tarball from the tracked files without debian/ (the files of the
# working tree that git tracks, as a clean clone of it holds them), then
# dpkg-buildpackage -us -uc on a fresh copy of those files, debian/ included.
# The changelog's date is SOURCE_DATE_EPOCH and the tarball's every member has
# it as its time, root as its owner and a fixed place in a sorted order, so
# the same sources give the same packages wherever they are built. Needs no
# root (Rules-Requires-Root: no) and installs nothing.
#
#   bash scripts/package.sh OUTDIR [DPKG-BUILDPACKAGE-OPTION...]
#   bash scripts/package.sh --orig OUTDIR
#
# With --orig only the upstream tarball is made: given the parent directory
# of a clean clone, dpkg-buildpackage -us -uc then builds there as well.
#
# OUTDIR (made if missing) receives korvanel_UPSTREAM.orig.tar.xz, the .dsc,
# the .debian.tar.xz, the .deb files, the .buildinfo and .changes files and
# build.log; the copy is built in OUTDIR/korvanel-UPSTREAM and removed
# afterwards. The options go to dpkg-buildpackage (-Pnocheck, -S, ...). The
# build's output is shown only when it fails. The tests run in the build
# unless DEB_BUILD_OPTIONS or the profiles say nocheck.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
orig_only=no
if [ "${1:-}" = --orig ]; then
  orig_only=yes
  shift
fi
out="${1:?usage: bash scripts/package.sh [--orig] OUTDIR [DPKG-BUILDPACKAGE-OPTION...]}"
shift
mkdir -p "$out"
out="$(cd "$out" && pwd)"

version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
upstream="${version%-*}"
src="$out/korvanel-$upstream"
rm -rf "$src"
mkdir "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z | while IFS= read -r -d '' f; do
    if [ -e "$f" ]; then printf '%s\0' "$f"; fi
  done) | (cd "$root" && xargs -0 cp --parents -t "$src")
else
  (cd "$root" && tar --exclude='./build*' --exclude='./obj-*' --exclude='./debian/korvanel' \
    --exclude='./debian/korvanel-dbgsym' --exclude='./debian/.debhelper' --exclude='./debian/tmp' \
    -cf - .) | (cd "$src" && tar -xf -)
fi

SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH
# The upstream tarball: korvanel-UPSTREAM/ and every file but debian/.
orig="$out/korvanel_$upstream.orig.tar.xz"
rm -f "$orig"
(cd "$out" && tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
  --mode='a+rX,u+w,go-w' --mtime="@$SOURCE_DATE_EPOCH" --exclude="korvanel-$upstream/debian" \
  "korvanel-$upstream") | xz -6 --threads=1 >"$orig"
if [ "$orig_only" = yes ]; then
  rm -rf "$src"
  echo "$orig"
  exit 0
fi

export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=${KORVANEL_JOBS:-$(nproc)}}"
if ! (cd "$src" && dpkg-buildpackage -us -uc "$@") >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed (output above)" >&2
  exit 1
fi
rm -rf "$src"
for f in "$out"/*.dsc "$out"/*.deb; do
  if [ -e "$f" ]; then echo "$f"; fi
done
