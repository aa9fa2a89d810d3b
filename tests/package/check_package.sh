#!/usr/bin/env bash
# The program as a user gets it, examined without installing it: nothing is
# installed into the running system and nothing under /usr changes, so the
# check runs as an ordinary user as well as root.
#
#  - The Debian packages are built twice by scripts/package.sh
#    (dpkg-buildpackage -us -uc -b on a fresh copy of the tracked files), in
#    two directories of different names and depths: the two builds must give
#    byte-identical .deb files.
#  - The package's contents and metadata, lintian (--pedantic: no error and
#    no warning), hardening-check on its program, and its dependencies
#    resolvable (apt-get install --simulate of the .deb).
#  - The program extracted from the package (dpkg-deb -x) run in tmux in an
#    empty directory, --version, an import that loads libcsv, and the
#    manual page shown with man -l.
#  - The build tree's own install rules (cmake --install into a temporary
#    prefix), which a plain cmake build uses.
#  - Afterwards: the package's state in dpkg unchanged, none of its files
#    under /usr made or changed, and no line about it added to dpkg's log.
#
#   bash tests/package/check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$(cd "${1:?usage: check_package.sh SOURCE_DIR BUILD_DIR}" && pwd)"
build="$(cd "${2:?usage: check_package.sh SOURCE_DIR BUILD_DIR}" && pwd)"

# shellcheck source=tests/package/skip.sh
source "$(dirname "$0")/skip.sh"
skip_without dpkg-buildpackage dh lintian hardening-check tmux man apt-get

work="$(mktemp -d "${TMPDIR:-/tmp}/korvanel-package-XXXXXX")"
socket="korvanel-package-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# What the running system holds of the package: dpkg's state, its files
# under /usr, and the length of dpkg's log.
installed_files=(/usr/bin/korvanel /usr/share/man/man1/korvanel.1.gz
                 /usr/share/doc/korvanel /usr/share/bash-completion/completions/korvanel)
system_state() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' korvanel 2>/dev/null || echo "not known to dpkg"
  local f
  for f in "${installed_files[@]}"; do
    if [ -e "$f" ]; then stat -c '%n %s %Y %i' "$f"; else echo "$f absent"; fi
  done
}
dpkg_log=/var/log/dpkg.log
log_size() { if [ -r "$dpkg_log" ]; then stat -c %s "$dpkg_log"; else echo 0; fi; }
state_before="$(system_state)"
log_before="$(log_size)"

echo "== two builds of the packages, in two directories"
bash "$src/scripts/package.sh" "$work/first" >/dev/null || fail "the first build"
bash "$src/scripts/package.sh" "$work/second/a-longer/path" >/dev/null || fail "the second build"
version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
arch="$(dpkg --print-architecture)"
deb="$work/first/korvanel_${version}_${arch}.deb"
dbgsym="$work/first/korvanel-dbgsym_${version}_${arch}.deb"
changes="$work/first/korvanel_${version}_${arch}.changes"
for f in "$deb" "$dbgsym" "$changes"; do [ -f "$f" ] || fail "no $(basename "$f")"; done
for f in "$deb" "$dbgsym"; do
  cmp -s "$f" "$work/second/a-longer/path/$(basename "$f")" \
    || fail "$(basename "$f") differs between the two builds"
done

echo "== contents and metadata"
contents="$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort)"
expected="$(sort <<EOF
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/korvanel
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/korvanel
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/korvanel/
-rw-r--r-- root/root ./usr/share/doc/korvanel/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/korvanel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/korvanel/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/korvanel.1.gz
EOF
)"
[ "$contents" = "$expected" ] || fail "the package holds:
$contents
instead of:
$expected"
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$deb" Package)" = korvanel ] || fail "Package: $(field "$deb" Package)"
[ "$(field "$deb" Version)" = "$version" ] || fail "Version: $(field "$deb" Version)"
depends="$(field "$deb" Depends)"
for lib in libc6 libstdc++6 libgcc-s1 libncursesw6 libtinfo6 "libcsv3 (>= 3.0.3)"; do
  [[ ", $depends," == *", $lib"[\ ,]* ]] || fail "Depends lacks $lib: $depends"
done
for lib in libcups2 libasound2; do
  [[ "$depends" != *"$lib"* ]] || fail "$lib, loaded only when used, is a dependency: $depends"
  [[ "$(field "$deb" Recommends)" == *"$lib"* ]] || fail "Recommends lacks $lib"
done
[ "$(field "$dbgsym" Depends)" = "korvanel (= $version)" ] \
  || fail "the -dbgsym package depends on: $(field "$dbgsym" Depends)"

echo "== lintian"
if ! lintian --pedantic --display-info --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi
grep -E '^[EWIPX]: ' "$work/lintian.log" || true

echo "== the extracted program"
root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/korvanel"
hardening-check --nocfprotection "$program" >"$work/hardening.log" 2>&1 \
  || { cat "$work/hardening.log" >&2; fail "hardening-check"; }
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
               "Read-only relocations" "Immediate binding"; do
  grep -q "^ $feature: yes" "$work/hardening.log" \
    || { cat "$work/hardening.log" >&2; fail "hardening-check: $feature is not yes"; }
done
if readelf -d "$program" | grep -qE "RPATH|RUNPATH"; then
  fail "the program carries a library path of the build"
fi
if readelf -S "$program" | grep -qE '\.debug_|\.comment'; then
  fail "the packaged program keeps its debugging sections"
fi
if ldd "$program" | grep -q "not found"; then fail "libraries missing: $(ldd "$program")"; fi
[ "$("$program" --version | head -1)" = "korvanel $version" ] || fail "--version"

# The dependencies resolve against the system's packages (a simulation:
# nothing is installed).
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get install --simulate of the package"; }
grep -qE "^Inst korvanel |korvanel is already the newest version" "$work/apt.log" \
  || { cat "$work/apt.log" >&2; fail "apt-get would not install korvanel"; }

empty="$work/empty"
mkdir "$empty"
# The exit status goes to a file: tmux does not always keep a dead pane's.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$empty" \
  env KORVANEL_SOUND=off sh -c '"$1"; echo $? >"$2"' sh "$program" "$work/status"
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
# The import loads libcsv when it runs: the package's dependency brings it.
printf 'volume,code,rating,title\r\n12,CM,2,Package Check Tape\r\n' >"$empty/in.csv"
(cd "$empty" && "$program" import in.csv) >"$work/import.log" 2>&1 \
  || fail "korvanel import: $(cat "$work/import.log")"
grep -q " 12CM2Package Check Tape" "$empty/videos.dat" \
  || fail "the import did not store its row: $(od -c "$empty/videos.dat" 2>&1)"

page="$(LC_ALL=C MANWIDTH=80 MANPAGER=cat man -l "$root/usr/share/man/man1/korvanel.1.gz" 2>&1)"
for text in "korvanel - catalogue of a home collection of video tapes" "000000Begin" \
            "viddat.bak" "EXIT STATUS" "NO_COLOR" "SEE ALSO"; do
  [[ "$page" == *"$text"* ]] || fail "man -l does not show \"$text\""
done

echo "== cmake --install of the build tree into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/korvanel share/man/man1/korvanel.1 share/doc/korvanel/README.md \
         share/doc/korvanel/LICENSE share/bash-completion/completions/korvanel; do
  [ -f "$work/prefix/$f" ] || fail "cmake --install did not install $f"
done

echo "== the system as it was"
# Nothing in this check installs: a change seen here was made by the build,
# or by another program on the machine while the check ran.
elsewhere="(nothing here installs; if another program installed korvanel meanwhile, run the check again)"
[ "$(system_state)" = "$state_before" ] || fail "the package's state changed $elsewhere:
before: $state_before
after:  $(system_state)"
if [ -r "$dpkg_log" ] && [ "$(log_size)" -gt "$log_before" ] \
    && tail -c +"$((log_before + 1))" "$dpkg_log" | grep -q " korvanel[: ]"; then
  fail "dpkg's log has new lines about korvanel $elsewhere"
fi
echo "package check passed"
