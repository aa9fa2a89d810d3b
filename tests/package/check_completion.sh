#!/usr/bin/env bash
# The bash completion offers what the command line takes: the commands where
# a command may stand, the options (with the command's own) for a word
# beginning with -, file names where a file is named, and nothing where the
# line is complete. Run in bash with bash-completion loaded, as an
# interactive shell would have it, in a directory of two files.
#
#   bash tests/package/check_completion.sh COMPLETION_FILE
set -uo pipefail
completion="$(cd "$(dirname "${1:?usage: check_completion.sh COMPLETION_FILE}")" && pwd)/$(basename "$1")"
library=/usr/share/bash-completion/bash_completion
# shellcheck source=tests/package/skip.sh
source "$(dirname "$0")/skip.sh"
if [ ! -r "$library" ]; then
  skip "needs bash-completion, which is not installed (bash scripts/setup.sh --tests installs it)"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/korvanel-completion-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch tapes.csv videos.dat

# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion"

failures=0
# Completes the line as bash would, with the cursor at its end: the words
# split at blanks and at "=" (which COMP_WORDBREAKS holds); the offers,
# sorted, on one line.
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
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}
# The offers for the line (ending in a blank where a new word begins).
expect() {
  local line="$1" want="$2" got
  got="$(offers "$line")"
  if [ "$got" != "$want" ]; then
    echo "FAILED: \"$line\" offers [$got], expected [$want]" >&2
    failures=$((failures + 1))
  fi
}

commands="export history import restore undo"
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
expect "korvanel restore " ""
# After "--" a word beginning with - is a file name, not an option.
expect "korvanel import -- -" ""

if [ "$failures" -gt 0 ]; then
  echo "$failures completions wrong" >&2
  exit 1
fi
echo "completion check passed"
