#!/usr/bin/env bash
# completion_test.sh COMPLETION BIN_DIR
# The bash completion offers, for each program, exactly the options its --help lists; a
# file after --door, a directory after --spool, nothing after --idle.
set -u
# shellcheck source=/dev/null
source "$1"
bin=$2
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
complete_line() {  # complete_line WORD...: COMPREPLY for the last word
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _vrxpack_options 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
for program in vrxapp brivolox vrx-loader; do
  [ "$(complete -p "$program" 2>/dev/null)" = "complete -F _vrxpack_options $program" ] ||
    fail "no completion for $program"
  listed=$("$bin/$program" --help | sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\1\2/p' |
    tr -d ',' | tr ' ' '\n' | sed '/^$/d' | sort)
  offered=$(complete_line "$program" -)
  [ "$offered" = "$listed" ] || fail "$program: offered ${offered//$'\n'/ }; --help lists ${listed//$'\n'/ }"
  [ "$(complete_line "$program" --te)" = --telnet ] || fail "$program: --te"
done
scratch=$(mktemp -d)
mkdir "$scratch/apps" && touch "$scratch/DOOR32.SYS"
[ "$(complete_line vrxapp --door "$scratch/D")" = "$scratch/DOOR32.SYS" ] || fail "--door FILE"
[ "$(complete_line vrxapp --spool "$scratch/")" = "$scratch/apps" ] || fail "--spool DIR"
[ -z "$(complete_line vrxapp --idle "")" ] || fail "--idle offers something"
[ -z "$(complete_line vrxapp word)" ] || fail "a word is completed"
rm -rf "$scratch"
[ "$failures" = 0 ] && echo "completion checks passed"
