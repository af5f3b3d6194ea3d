#!/usr/bin/env bash
# The bash completion of tolvane: it knows exactly the commands and options
# that the program's help lists, and completes words, option values and
# files as a user types them.
#
#   bash_completion_test.sh PROGRAM COMPLETION_SCRIPT
set -uo pipefail
program=$1
script=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$script"

# --- the same commands and options as the program ------------------------
help_options() {  # the long options of a help text's Options section
  sed -n '/^Options:/,/^$/p' | grep -o -- '^  -[^ ]*' | tr ',' '\n' | grep -- '^ *--' |
    sed 's/^ *//' | sort -u
}
words() { tr ' ' '\n' | grep -v '^$' | sort -u; }

main_help=$(ASAN_OPTIONS=detect_leaks=0 "$program" --lang en --help) || fail "tolvane --help failed"
listed=$(sed -n '/^Commands:/,/^$/p' <<<"$main_help" | grep -o '^  [a-z]*' | words)
[[ $listed == "$(words <<<"$_tolvane_commands")" ]] ||
  fail "commands: the help lists [$listed], the completion [$_tolvane_commands]"
global=$(help_options <<<"$main_help")
[[ $global == "$(words <<<"$_tolvane_global_options")" ]] ||
  fail "global options: the help lists [$global], the completion [$_tolvane_global_options]"
for command in $listed; do
  own=$(ASAN_OPTIONS=detect_leaks=0 "$program" --lang en "$command" --help | help_options)
  completed=$(words <<<"$(_tolvane_command_options "$command") --help")
  [[ $own == "$completed" ]] ||
    fail "$command: the help lists [$(echo $own)], the completion [$(echo $completed)]"
done

# --- completing what a user types -----------------------------------------
# Completes LINE as bash would after the last character (a trailing space
# starts a new word; '=' is a word of its own) and prints the candidates.
complete_line() {
  local line=$1
  local -a split=()
  read -r -a split <<<"${line//=/ = }"
  [[ $line == *" " || $line == *"=" ]] && split+=("")
  COMP_WORDS=("${split[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tolvane
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/in.csv" "$folder/items.json"

check() {  # LINE EXPECTED
  local got
  got=$(complete_line "$1")
  [[ $got == "$2" ]] || fail "'$1' completes to [$got], not [$2]"
}
check "tolvane " "browse delete edit export history import init label lookup option recover save"
check "tolvane e" "edit export"
check "tolvane --l" "--lang"
check "tolvane --lang " "chs cht en"
check "tolvane --lang=c" "chs cht"
check "tolvane --lang en --store s.db br" "browse"
check "tolvane --lang=en ex" "export"
check "tolvane edit 4 1007 --m" "--mode"
check "tolvane edit 4 1007 --mode " "0 1"
check "tolvane browse --" "--filter --help --look --mode --script"
check "tolvane init -" "--demo --help"
check "tolvane label 4 1 --label-" "--label-height --label-width"
check "tolvane export --type " ""
check "tolvane import $folder/i" "$folder/in.csv $folder/items.json"
check "tolvane edit 4 1 --in $folder/it" "$folder/items.json"
check "tolvane lookup 4 " ""
check "tolvane --store s.db option " "check-digits gtin-equivalence repeats"
check "tolvane option g" "gtin-equivalence"
check "tolvane option repeats " "off on"
check "tolvane option repeats on " ""

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "the completion knows every command and option of the program"
