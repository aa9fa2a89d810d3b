#!/usr/bin/env bash
# The bash completion offers what the command line takes: the commands where
# a command may stand, the options (with the command's own) for a word
# beginning with -, file names where a file is named, the kept versions
# (with their dates) after restore, and nothing where the line is complete.
# Run in bash with bash-completion loaded, as an interactive shell would have
# it, in a directory of two files, with the program named (a catalogue
# elsewhere holds the versions restore offers). With --lint, the completion
# passes shellcheck without a warning instead.
#
#   bash tests/package/check_completion.sh COMPLETION_FILE PROGRAM
#   bash tests/package/check_completion.sh --lint COMPLETION_FILE
set -uo pipefail
usage="usage: check_completion.sh COMPLETION_FILE PROGRAM | --lint COMPLETION_FILE"
# shellcheck source=tests/package/skip.sh
source "$(dirname "$0")/skip.sh"
if [ "${1:-}" = --lint ]; then
  skip_without shellcheck
  shellcheck --shell=bash "${2:?$usage}" || {
    echo "FAILED: shellcheck reports the above" >&2
    exit 1
  }
  echo "shellcheck passed"
  exit 0
fi
completion="$(cd "$(dirname "${1:?$usage}")" && pwd)/$(basename "$1")"
program="$(cd "$(dirname "${2:?$usage}")" && pwd)/$(basename "$2")"
library=/usr/share/bash-completion/bash_completion
if [ ! -r "$library" ]; then
  skip "needs bash-completion, which is not installed (bash scripts/setup.sh --tests installs it)"
fi
unset KORVANEL_FILE KORVANEL_HISTORY

work="$(mktemp -d "${TMPDIR:-/tmp}/korvanel-completion-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/here" "$work/shelf" "$work/bin" || exit 1
ln -s "$program" "$work/bin/korvanel" || exit 1
PATH="$work/bin:$PATH"
# Twelve imports into ../shelf/films.dat, the first of which makes it, keep
# eleven versions, for restore.
printf 'volume,code,rating,title\r\n1,CM,PG,Night Summer\r\n' >"$work/shelf/row.csv"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
  korvanel -f "$work/shelf/films.dat" import "$work/shelf/row.csv" >/dev/null || exit 1
done
cd "$work/here" || exit 1
touch tapes.csv videos.dat

# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion"

failures=0
# Completes the line as bash would, with the cursor at its end: the words
# split at blanks and at "=" (which COMP_WORDBREAKS holds); the offers, one
# a line, in the order given, without the blanks that pad them.
offers() {
  local line="$1" word
  COMP_WORDS=()
  for word in $line; do
    while [[ $word == *=* ]]; do
      [ -n "${word%%=*}" ] && COMP_WORDS+=("${word%%=*}")
      COMP_WORDS+=("=")
      word="${word#*=}"
    done
    [ -n "$word" ] && COMP_WORDS+=("$word")
  done
  if [[ $line == *" " || $line == *"=" ]]; then COMP_WORDS+=(""); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$line"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _korvanel korvanel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed 's/ *$//; /^$/d'
}
# The offers for the line (ending in a blank where a new word begins), sorted
# and on one line.
expect() {
  local line="$1" want="$2" got
  got="$(offers "$line" | sort | tr '\n' ' ' | sed 's/ $//')"
  if [ "$got" != "$want" ]; then
    echo "FAILED: \"$line\" offers [$got], expected [$want]" >&2
    failures=$((failures + 1))
  fi
}
# The offers for the line, one a line as they are listed.
expect_listed() {
  local line="$1" want="$2" got
  got="$(offers "$line")"
  if [ "$got" != "$want" ]; then
    printf 'FAILED: "%s" lists\n%s\nexpected\n%s\n' "$line" "$got" "$want" >&2
    failures=$((failures + 1))
  fi
}

commands="duplicates export history import list restore search sort stats undo"
files="tapes.csv videos.dat"
expect "korvanel " "$commands"
expect "korvanel i" "import"
expect "korvanel -" "--file= --help --version -f -h"
expect "korvanel --" "--file= --help --version"
expect "korvanel import -" "--file= --help --replace --version -f -h"
expect "korvanel export -" "--bom --file= --help --version -f -h"
expect "korvanel export --b" "--bom"
expect "korvanel import " "$files"
expect "korvanel import --replace " "$files"
expect "korvanel --help import " "$files"
expect "korvanel export --bom " "$files"
expect "korvanel export t" "tapes.csv"
expect "korvanel export tapes.csv " ""
expect "korvanel import tapes.csv " ""
expect "korvanel -f " "$files"
expect "korvanel --file " "$files"
expect "korvanel --file=" "$files"
expect "korvanel --file=v" "videos.dat"
expect "korvanel -f videos.dat " "$commands"
expect "korvanel --file=videos.dat " "$commands"
expect "korvanel -f videos.dat import " "$files"
expect "korvanel history " ""
expect "korvanel undo " ""
# No version of videos.dat is kept here.
expect "korvanel restore " ""
# The versions of the catalogue the line names, as the history lists them.
listing="$(korvanel -f ../shelf/films.dat history | sed 's/^ *//')"
[ "$(wc -l <<<"$listing")" = 11 ] || {
  echo "FAILED: the history should list eleven versions:" >&2
  echo "$listing" >&2
  failures=$((failures + 1))
}
expect_listed "korvanel -f ../shelf/films.dat restore " "$listing"
expect_listed "korvanel restore -f ../shelf/films.dat 1" "$(grep '^1' <<<"$listing")"
expect_listed "korvanel --file=../shelf/films.dat restore 1" "$(grep '^1' <<<"$listing")"
expect "korvanel --file=../shelf/films.dat restore 5" "5"
expect "korvanel -f../shelf/films.dat restore 7" "7"
expect "korvanel -f ../shelf/films.dat restore 12" ""
expect "korvanel -f ../shelf/films.dat restore 3 " ""
KORVANEL_FILE=../shelf/films.dat expect "korvanel restore 2" "2"
HOME="$work" expect "korvanel -f ~/shelf/films.dat restore 9" "9"
# Put in one after another (menu-complete), the offers are the numbers alone.
COMP_TYPE=37 expect "korvanel -f ../shelf/films.dat restore 1" "1 10 11"
# The finding commands: the orders, their options, and a search term's field
# prefixes with the values of code: and rating:.
expect "korvanel s" "search sort stats"
expect "korvanel sort " "title volume"
expect "korvanel sort t" "title"
expect "korvanel sort title " ""
expect "korvanel sort -" "--file= --help --ignore-articles --version -f -h"
expect "korvanel list -" "--by= --file= --help --ignore-articles --version -f -h"
expect "korvanel list --by " "title volume"
expect "korvanel list --by=v" "volume"
expect "korvanel list --by title " ""
expect "korvanel --by volume list -" "--by= --file= --help --ignore-articles --version -f -h"
expect "korvanel search " "code: rating: title: volume:"
expect "korvanel search heat v" "volume:"
expect "korvanel search rating:P" "PG PG13"
expect "korvanel search code:d" ""
expect "korvanel search code:D" "DR"
expect "korvanel search volume:1" ""
expect "korvanel duplicates " ""
expect "korvanel stats " ""
# After "--" a word beginning with - is a file name, not an option.
expect "korvanel import -- -" ""

if [ "$failures" -gt 0 ]; then
  echo "$failures completions wrong" >&2
  exit 1
fi
echo "completion check passed"
