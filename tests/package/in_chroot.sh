#!/usr/bin/env bash
# One stage of the package check in a throwaway chroot that mmdebstrap makes
# from the Debian mirror (as apt reaches it) and removes when the stage ends:
# nothing is installed into the running system.
#
#   build        the source package built as a buildd builds it: a chroot of
#                the buildd variant (Essential, build-essential, apt) given
#                only the declared Build-Depends, dpkg-buildpackage -us -uc
#                -b as an ordinary user, the tests run in the build
#   cross        the same source cross-built for i386 (-ai386 -Pcross,nocheck)
#                with crossbuild-essential-i386 and the i386 Build-Depends
#   autopkgtest  debian/tests run by autopkgtest against the built packages in
#                a minbase chroot that is the testbed (autopkgtest-virt-null
#                inside it)
#
#   bash in_chroot.sh STAGE SOURCE_PACKAGE_DIR OUTDIR [DEB...]
#
# SOURCE_PACKAGE_DIR holds the .dsc and its tarballs; OUTDIR (made if
# missing) receives the built .deb files, or autopkgtest's summary, and
# chroot.log. Exits 0 when the stage passed, 77 ("skipped: why") when it
# cannot run here (not root, no mmdebstrap, the mirror not reached), 1 when
# it failed.
set -euo pipefail

# The steps inside the chroot, run by mmdebstrap as its customize hook with
# the chroot's directory: in_chroot.sh --hook STAGE ROOT (the rest comes in
# the KP_ variables).
if [ "${1:-}" = --hook ]; then
  stage="$2"
  root="$3"
  touch "$KP_MADE"
  # The build: as an ordinary user of the chroot, in /build, from the .dsc.
  as_builder() {
    chroot --userspec=1000:1000 "$root" env -i PATH=/usr/bin:/bin HOME=/build LC_ALL=C.UTF-8 \
      "DEB_BUILD_OPTIONS=$1" sh -c "cd /build/src && dpkg-buildpackage -us -uc ${2:-}"
  }
  unpack() {
    echo "builder:x:1000:1000::/build:/bin/sh" >>"$root/etc/passwd"
    echo "builder:x:1000:" >>"$root/etc/group"
    mkdir "$root/build"
    cp "$KP_DSC" "$KP_PKGDIR"/*.tar.* "$root/build/"
    chroot "$root" sh -c "cd /build && dpkg-source -x $(basename "$KP_DSC") src"
    chown -R 1000:1000 "$root/build"
  }
  case "$stage" in
    build)
      unpack
      chroot "$root" apt-get build-dep -y ./build/src
      as_builder "parallel=$KP_JOBS" -b
      cp "$root"/build/*.deb "$KP_OUT/"
      ;;
    cross)
      unpack
      chroot "$root" apt-get install -y crossbuild-essential-i386
      chroot "$root" apt-get build-dep -y -a i386 -P cross,nocheck ./build/src
      as_builder "nocheck parallel=$KP_JOBS" "-B -ai386 -Pcross,nocheck"
      cp "$root"/build/*.deb "$KP_OUT/"
      ;;
    autopkgtest)
      mkdir "$root/testing"
      read -r -a debs <<<"$KP_DEBS"
      cp "$KP_DSC" "$KP_PKGDIR"/*.tar.* "${debs[@]}" "$root/testing/"
      status=0
      chroot "$root" sh -c "cd /testing && autopkgtest --output-dir=/testing/out *.dsc *.deb -- null" \
        || status=$?
      cp -r "$root/testing/out" "$KP_OUT/autopkgtest" || true
      exit "$status"
      ;;
  esac
  exit 0
fi

stage="${1:?usage: in_chroot.sh build|cross|autopkgtest SOURCE_PACKAGE_DIR OUTDIR [DEB...]}"
pkgdir="$(cd "${2:?no SOURCE_PACKAGE_DIR}" && pwd)"
mkdir -p "${3:?no OUTDIR}"
out="$(cd "$3" && pwd)"
shift 3

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "making a chroot needs root (mmdebstrap's root mode)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (bash scripts/setup.sh --tests installs it)"
suite="$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release 2>/dev/null)"
[ -n "$suite" ] || skip "this system names no Debian release to make the chroot of"

KP_DSC="$(ls "$pkgdir"/*.dsc)"
KP_MADE="$out/chroot-made"
KP_DEBS="$*"
export KP_DSC KP_PKGDIR="$pkgdir" KP_OUT="$out" KP_JOBS="${KORVANEL_JOBS:-$(nproc)}" KP_MADE KP_DEBS
rm -f "$KP_MADE"
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
options=(--aptopt='Acquire::Check-Valid-Until "false"' --aptopt='Acquire::Retries "3"'
         --customize-hook="bash '$self' --hook $stage \"\$1\"")
case "$stage" in
  build) options+=(--variant=buildd) ;;
  cross) options+=(--variant=buildd "--architectures=$(dpkg --print-architecture),i386") ;;
  autopkgtest)
    [ "$#" -gt 0 ] || { echo "no packages to test" >&2; exit 2; }
    options+=(--variant=minbase --include=autopkgtest)
    ;;
  *)
    echo "unknown stage $stage" >&2
    exit 2
    ;;
esac

if mmdebstrap "${options[@]}" "$suite" /dev/null >"$out/chroot.log" 2>&1; then
  exit 0
fi
if [ ! -e "$KP_MADE" ]; then
  skip "mmdebstrap could not make a $suite chroot (is the Debian mirror reached through apt?); its last lines: $(tail -n 3 "$out/chroot.log" | tr '\n' ' ')"
fi
tail -n 60 "$out/chroot.log" >&2
echo "FAILED: the $stage stage in the chroot (the last lines of $out/chroot.log above)" >&2
exit 1
