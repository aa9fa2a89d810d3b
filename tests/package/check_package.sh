#!/usr/bin/env bash
# The program as a user gets it, examined without installing it into the
# running system: dpkg's list of packages and the files under /usr stay as
# they were, so the check runs as an ordinary user as well as root.
#
#  - The source and binary packages are built twice by scripts/package.sh
#    (the upstream tarball from the tracked files, then dpkg-buildpackage
#    -us -uc on a fresh copy of them), in two directories of different names
#    and depths, the first with the tests run in the build, the second with
#    nocheck: the two must give byte-identical tarballs, .dsc and .deb files.
#  - The package's contents and metadata, lintian on the .changes (source and
#    binaries, --pedantic --display-info: nothing but the overrides, shown
#    with their reasons), hardening-check on its program, and its
#    dependencies resolvable (apt-get install --simulate of the .deb).
#  - The program extracted from the package (dpkg-deb -x) run in tmux in an
#    empty directory, --version, an import that loads libcsv, and the
#    manual page shown with man -l.
#  - In throwaway chroots that mmdebstrap makes from the Debian mirror
#    (in_chroot.sh, the three at once): the source package built with only
#    its Build-Depends, the tests run in the build; cross-built for i386,
#    where lintian must not find a program built without 64-bit file
#    offsets; and debian/tests run by autopkgtest against the built
#    packages. Each says "skipped" and why when it cannot run here (not
#    root, no mirror); KORVANEL_PACKAGE_CHROOT=0 leaves them out.
#  - The build tree's own install rules (cmake --install into a temporary
#    prefix), which a plain cmake build uses.
#  - Afterwards: dpkg's list of packages unchanged, none of the package's
#    files under /usr made or changed, no line about it added to dpkg's log
#    and no chroot left mounted.
#
# The tests skipped in each build are listed with their reasons.
#
#   bash tests/package/check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$(cd "${1:?usage: check_package.sh SOURCE_DIR BUILD_DIR}" && pwd)"
build="$(cd "${2:?usage: check_package.sh SOURCE_DIR BUILD_DIR}" && pwd)"

# shellcheck source=tests/package/skip.sh
source "$(dirname "$0")/skip.sh"
skip_without dpkg-buildpackage dh lintian hardening-check tmux man apt-get

work="$(mktemp -d "${TMPDIR:-/tmp}/korvanel-package-XXXXXX")"
# The tmux server's socket lives in the work folder, which goes with it.
socket="$work/tmux.socket"
chroot_stages=(build cross autopkgtest)
declare -A chroot_pid=()
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  local pid
  # Each chroot stage leads a process group of its own (setsid): mmdebstrap
  # is told to stop, and removes its chroot.
  for pid in "${chroot_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# What the running system holds: dpkg's list of packages, the package's
# files under /usr, the chroots mounted, and the length of dpkg's log.
installed_files=(/usr/bin/korvanel /usr/share/man/man1/korvanel.1.gz
                 /usr/share/doc/korvanel /usr/share/bash-completion/completions/korvanel)
system_state() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | sort
  grep -c mmdebstrap /proc/self/mounts || true
  local f
  for f in "${installed_files[@]}"; do
    if [ -e "$f" ]; then stat -c '%n %s %Y %i' "$f"; else echo "$f absent"; fi
  done
}
dpkg_log=/var/log/dpkg.log
log_size() { if [ -r "$dpkg_log" ]; then stat -c %s "$dpkg_log"; else echo 0; fi; }
state_before="$(system_state)"
log_before="$(log_size)"

version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
upstream="${version%-*}"
arch="$(dpkg --print-architecture)"
jobs="${KORVANEL_JOBS:-$(nproc)}"
first="$work/first"
second="$work/second/a-longer/path"

# The tests one build skipped, each with its reason: ctest's summary names
# them; GoogleTest's "Skipped" line, or a script's "skipped:", gives why.
list_skipped() {
  awk '
    match($0, /^ *[0-9]+: /) {
      n = substr($0, RSTART, RLENGTH); sub(/: $/, "", n); sub(/^ */, "", n)
      text = substr($0, RSTART + RLENGTH)
      if (after[n]) { reason[n] = text; after[n] = 0 }
      if (text ~ /: Skipped$/) after[n] = 1
      if (text ~ /^skipped: /) reason[n] = substr(text, 10)
    }
    / - [^ ]+ \(Skipped\)$/ {
      n = $1; name = $3
      print "  skipped " name ": " (n in reason ? reason[n] : "(no reason given)")
    }' "$1"
}
# The tests' summary of a build's log, or a failure when they did not run.
tests_ran() {
  grep -E "^[0-9]+% tests passed, 0 tests failed out of [0-9]+" "$1" \
    || fail "the tests did not run in the build of $1"
  list_skipped "$1"
}

echo "== the source and binary packages, with the tests run in the build"
bash "$src/scripts/package.sh" "$first" >/dev/null || fail "the first build"
tests_ran "$first/build.log"
deb="$first/korvanel_${version}_${arch}.deb"
dbgsym="$first/korvanel-dbgsym_${version}_${arch}.deb"
changes="$first/korvanel_${version}_${arch}.changes"
dsc="$first/korvanel_${version}.dsc"
for f in "$deb" "$dbgsym" "$changes" "$dsc"; do [ -f "$f" ] || fail "no $(basename "$f")"; done
[ "$(grep -E '^Format:' "$dsc")" = "Format: 3.0 (quilt)" ] || fail "the .dsc is not 3.0 (quilt)"

# The chroot stages go on beside the rest of the check.
if [ "${KORVANEL_PACKAGE_CHROOT:-1}" = 0 ]; then
  echo "== the chroot stages: skipped (KORVANEL_PACKAGE_CHROOT=0)"
else
  for stage in "${chroot_stages[@]}"; do
    KORVANEL_JOBS="$jobs" setsid bash "$src/tests/package/in_chroot.sh" "$stage" "$first" \
      "$work/chroot-$stage" "$deb" >"$work/chroot-$stage.out" 2>&1 &
    chroot_pid[$stage]=$!
  done
fi

echo "== the same packages again, with nocheck, in another directory"
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" bash "$src/scripts/package.sh" "$second" -Pnocheck \
  >/dev/null || fail "the second build"
! grep -q "tests passed" "$second/build.log" || fail "the tests ran in the nocheck build"
for f in "$deb" "$dbgsym" "$dsc" "$first/korvanel_$upstream.orig.tar.xz" \
         "$first/korvanel_$version.debian.tar.xz"; do
  cmp -s "$f" "$second/$(basename "$f")" || fail "$(basename "$f") differs between the two builds"
done
tar -tJf "$first/korvanel_$upstream.orig.tar.xz" >"$work/orig.list"
grep -q "^korvanel-$upstream/debian/" "$work/orig.list" && fail "the upstream tarball holds debian/"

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
-rw-r--r-- root/root ./usr/share/doc/korvanel/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/korvanel/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/korvanel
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

# Lintian with its temporary files in the work folder: it leaves some of
# them behind.
lintian_here() { TMPDIR="$work" lintian "$@"; }

# Lintian's tags for a .changes or .deb, pedantic and informational ones
# too: a tag that is not overridden fails; the overrides are shown with
# their reasons.
lintian_clean() {
  lintian_here --pedantic --display-info --show-overrides "$1" >"$2" 2>&1 \
    || { cat "$2" >&2; fail "lintian on $(basename "$1")"; }
  if grep -E '^[EWIPXC]: ' "$2" >&2; then fail "lintian reports the tags above for $(basename "$1")"; fi
  grep -E '^[NO]: ' "$2" | sed 's/^/  /'
}
echo "== lintian on the source and binary packages"
lintian_clean "$changes" "$work/lintian.log"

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
[ "$("$program" --version | head -1)" = "korvanel $upstream" ] || fail "--version"

# The dependencies resolve against the system's packages (a simulation:
# nothing is installed).
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get install --simulate of the package"; }
grep -qE "^Inst korvanel |korvanel is already the newest version" "$work/apt.log" \
  || { cat "$work/apt.log" >&2; fail "apt-get would not install korvanel"; }

empty="$work/empty"
mkdir "$empty"
# The exit status goes to a file: tmux does not always keep a dead pane's.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$empty" \
  env KORVANEL_SOUND=off sh -c '"$1"; echo $? >"$2"' sh "$program" "$work/status"
# Waits up to 10 s for the pane to hold the text.
wait_for() {
  for _ in $(seq 100); do
    if tmux -S "$socket" capture-pane -p 2>/dev/null | grep -qF "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}
wait_for "Select number..." || fail "no menu in an empty directory: $(tmux -S "$socket" capture-pane -p)"
tmux -S "$socket" send-keys -l "10"
tmux -S "$socket" send-keys Enter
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

# Waits for a chroot stage: passed, skipped with its reason, or failed.
chroot_stage() {
  local stage="$1" status=0
  wait "${chroot_pid[$stage]}" || status=$?
  case "$status" in
    0) ;;
    77) sed 's/^/  /' "$work/chroot-$stage.out"; return 1 ;;
    *) cat "$work/chroot-$stage.out" >&2; fail "the $stage stage in a chroot" ;;
  esac
}
if [ "${KORVANEL_PACKAGE_CHROOT:-1}" != 0 ]; then
  echo "== in a minimal chroot: the build with only the Build-Depends, the tests run"
  if chroot_stage build; then
    tests_ran "$work/chroot-build/chroot.log"
    [ -f "$work/chroot-build/korvanel_${version}_${arch}.deb" ] || fail "the chroot build made no package"
  fi
  echo "== in a chroot: cross-built for i386, with 64-bit file offsets"
  if chroot_stage cross; then
    i386="$work/chroot-cross/korvanel_${version}_i386.deb"
    [ -f "$i386" ] || fail "the cross build made no package"
    [ "$(dpkg-deb -f "$i386" Architecture)" = i386 ] || fail "the cross-built package is not for i386"
    lintian_clean "$i386" "$work/lintian-i386.log"
    # An experimental tag in this lintian: asked for by name.
    lintian_here --display-experimental --tags binary-file-built-without-LFS-support "$i386" \
      >"$work/lintian-lfs.log" 2>&1 || { cat "$work/lintian-lfs.log" >&2; fail "lintian on $i386"; }
    if grep -E '^[EWIPX]: ' "$work/lintian-lfs.log" >&2; then
      fail "the i386 program is built without 64-bit file offsets"
    fi
  fi
  echo "== autopkgtest against the built packages, in a throwaway chroot"
  if chroot_stage autopkgtest; then
    summary="$work/chroot-autopkgtest/autopkgtest/summary"
    sed 's/^/  /' "$summary"
    for test in command-line menu; do
      grep -qE "^$test +PASS" "$summary" || fail "autopkgtest $test did not pass"
    done
  fi
fi

echo "== the system as it was"
# Nothing in this check installs into the running system: a change seen here
# was made by the build, or by another program on the machine while the
# check ran.
elsewhere="(nothing here installs; if another program installed or removed packages meanwhile, run the check again)"
[ "$(system_state)" = "$state_before" ] || fail "the system changed $elsewhere:
$(diff <(echo "$state_before") <(system_state))"
if [ -r "$dpkg_log" ] && [ "$(log_size)" -gt "$log_before" ] \
    && tail -c +"$((log_before + 1))" "$dpkg_log" | grep -q " korvanel[: ]"; then
  fail "dpkg's log has new lines about korvanel $elsewhere"
fi
echo "package check passed"
