#!/usr/bin/env bash
# The program as a user gets it. From the tracked files of the source tree
# alone (a fresh clone): configured with the tests off and GoogleTest and
# Google Benchmark out of reach, built, installed with cmake --install into a
# temporary prefix (the program, the manual page, the README and licence),
# packed as a Debian package that lintian finds no error in, installed with
# dpkg -i, run in an empty directory (it creates videos.dat and quits with
# status 0), its manual page shown by man; then the package is purged again.
#
#   bash tests/package/check_package.sh SOURCE_DIR
#
# Installing a package needs root: as anyone else the check says it is
# skipped and exits with 77.
set -euo pipefail
src="$(cd "${1:?usage: check_package.sh SOURCE_DIR}" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the package check installs a Debian package and needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' korvanel 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: a korvanel package is installed on this machine already"
  exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/korvanel-package-XXXXXX")"
socket="korvanel-package-$$"
installed=0
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [ "$installed" -eq 1 ]; then dpkg --purge korvanel >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# dpkg with its lock taken by another package tool: retried for two minutes.
dpkg_retrying() {
  local tries=0
  until dpkg "$@" >"$work/dpkg.log" 2>&1; do
    if ! grep -q "lock" "$work/dpkg.log" || [ "$tries" -ge 60 ]; then
      cat "$work/dpkg.log" >&2
      return 1
    fi
    tries=$((tries + 1))
    sleep 2
  done
}

echo "== a fresh clone of the tracked files"
mkdir "$work/src"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z | while IFS= read -r -d '' f; do
    if [ -e "$f" ]; then printf '%s\0' "$f"; fi
  done) | (cd "$src" && xargs -0 cp --parents -t "$work/src")
else
  (cd "$src" && tar --exclude='./build*' -cf - .) | (cd "$work/src" && tar -xf -)
fi

echo "== configure without the tests, build"
cmake -S "$work/src" -B "$work/build" -DBUILD_TESTING=OFF -DKORVANEL_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure"; }
cmake --build "$work/build" -j4 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build"; }

echo "== cmake --install into a temporary prefix"
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
for f in bin/korvanel share/man/man1/korvanel.1 share/doc/korvanel/README.md \
         share/doc/korvanel/LICENSE; do
  [ -f "$work/prefix/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$work/prefix/bin/korvanel" ] || fail "bin/korvanel is not executable"

echo "== the Debian package"
(cd "$work/build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$(ls "$work"/build/korvanel_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
for lib in libc6 libstdc++6 libgcc-s1 libncursesw6 libtinfo6 libcsv3; do
  [[ "$depends" == *"$lib "* || "$depends" == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done
for lib in libcups2 libasound2; do
  [[ "$recommends" == *"$lib"* ]] || fail "Recommends lacks $lib: $recommends"
done
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian found errors in $deb"; }

echo "== dpkg -i, then the installed program"
exec 9>/run/lock/korvanel-package-check.lock
flock 9
dpkg_retrying -i "$deb" || fail "dpkg -i $deb"
installed=1
[ "$(command -v korvanel)" = /usr/bin/korvanel ] || fail "korvanel is not /usr/bin/korvanel"
if readelf -d /usr/bin/korvanel | grep -qE "RPATH|RUNPATH"; then
  fail "the installed program carries a library path of the build"
fi
if ldd /usr/bin/korvanel | grep -q "not found"; then fail "libraries missing: $(ldd /usr/bin/korvanel)"; fi
[ "$(/usr/bin/korvanel --version)" = "korvanel 2.2" ] || fail "--version"

empty="$work/empty"
mkdir "$empty"
# The exit status goes to a file: tmux does not always keep a dead pane's.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$empty" \
  env KORVANEL_SOUND=off sh -c '/usr/bin/korvanel; echo $? >"$1"' sh "$work/status"
# Waits up to 10 s for the pane to hold the text.
wait_for() {
  for _ in $(seq 100); do
    if tmux -L "$socket" capture-pane -p 2>/dev/null | grep -qF "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}
wait_for "Select number..." || fail "no menu in an empty directory: $(tmux -L "$socket" capture-pane -p)"
tmux -L "$socket" send-keys -l "10"
tmux -L "$socket" send-keys Enter
for _ in $(seq 100); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "the program did not quit with status 0"
printf '  000000Begin\r\n' | cmp -s - "$empty/videos.dat" \
  || fail "videos.dat is not the marker line: $(od -c "$empty/videos.dat" 2>&1)"
# The import loads libcsv when it runs: the package's dependency must bring it.
printf 'volume,code,rating,title\r\n12,CM,2,Package Check Tape\r\n' >"$empty/in.csv"
(cd "$empty" && /usr/bin/korvanel import in.csv) >"$work/import.log" 2>&1 \
  || fail "korvanel import: $(cat "$work/import.log")"
grep -q " 12CM2Package Check Tape" "$empty/videos.dat" \
  || fail "the import did not store its row: $(od -c "$empty/videos.dat" 2>&1)"

[ "$(man -w korvanel)" = /usr/share/man/man1/korvanel.1.gz ] || fail "man -w korvanel: $(man -w korvanel)"
page="$(LC_ALL=C MANWIDTH=80 MANPAGER=cat man korvanel 2>&1)"
for text in "korvanel - catalogue of a home collection of video tapes" "000000Begin" \
            "viddat.bak" "EXIT STATUS"; do
  [[ "$page" == *"$text"* ]] || fail "man korvanel does not show \"$text\""
done

dpkg_retrying --purge korvanel || fail "dpkg --purge korvanel"
installed=0
[ ! -e /usr/bin/korvanel ] || fail "the purge left /usr/bin/korvanel"
echo "package check passed"
