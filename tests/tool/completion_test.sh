#!/usr/bin/env bash
# The bash completion of the brindle command (tools/brindle/completion.bash): what it offers after what was
# typed, and that it knows every command and option the command's help lists, with the values the help names.
#
# usage: completion_test.sh BRINDLE COMPLETION_SCRIPT
# shellcheck disable=SC2154,SC2086 # the completion script's lists, split into words on purpose
set -uo pipefail
brindle=$1
# shellcheck source=/dev/null # it defines _brindle, _brindle_options, _brindle_commands and _brindle_encodings
source "$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir pages && touch page.html notes.txt pages/a.html ./-dash.html
export LC_ALL=C
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The completions of the words given (the last is the word being completed), sorted, on one line.
completions() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _brindle
  [ ${#COMPREPLY[@]} -gt 0 ] && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

# What is offered after the words typed: "WANTED|WORDS..." (words split at spaces; '' is an empty word).
while IFS='|' read -r wanted line; do
  read -ra words <<< "$line"
  words=("${words[@]/#\'\'/}")
  got=$(completions "${words[@]}")
  [ "$got" = "$wanted" ] || fail "brindle ${words[*]:1}: offered '$got', wanted '$wanted'"
done <<'EOF'
check format info select text tree|brindle ''
select|brindle s
--help --version|brindle --
forgiving html5|brindle format --parser ''
forgiving|brindle info --parser = f
browser described html5|brindle check --form ''
html5lib json text|brindle tree --format ''
keep|brindle format --output-encoding ke
shift_jis|brindle format page.html --output-encoding = shift
windows-1250 windows-1251 windows-1252 windows-1253 windows-1254 windows-1255 windows-1256 windows-1257 windows-1258|brindle text --encoding windows-125
-dash.html notes.txt page.html pages|brindle format ''
page.html pages|brindle tree --format json p
page.html pages|brindle format -o p
|brindle select ''
|brindle select --json --parser html5 ''
page.html pages|brindle select a p
page.html pages|brindle select --attr href a p
page.html pages|brindle select --parser = forgiving a p
|brindle tree --fragment ''
|brindle select --attr ''
--no-filename --null|brindle text --n
--format --fragment|brindle tree --f
--fix-meta --force --form|brindle format --f
-dash.html|brindle text -- -
EOF

# Everything the help lists. The commands are those of brindle --help; the options of each, the first words of
# the lines of its options (-h beside --help is the help flag's short name, not offered), and an option whose
# help names its values ({a,b,c}) is completed with exactly those.
help_commands=$("$brindle" --help | awk '/^Subcommands:$/ { on = 1; next } on && /^$/ { exit } on { print $1 }' |
  sort | paste -sd ' ')
[ "$help_commands" = "$(printf '%s\n' $_brindle_commands | sort | paste -sd ' ')" ] ||
  fail "brindle --help lists the commands '$help_commands', the completion '$_brindle_commands'"
for command in "" $help_commands; do
  # shellcheck disable=SC2086 # an empty command is no word
  while read -r names values; do
    for name in ${names//,/ }; do
      [ "$name" = -h ] && [[ $names == *--help* ]] && continue
      [[ " $(_brindle_options "$command") " == *" $name "* ]] ||
        fail "brindle $command --help lists $name, which the completion does not offer"
      if [[ $values =~ ^[A-Z]+:\{([^}]*)\} ]]; then
        wanted=$(tr ',' '\n' <<< "${BASH_REMATCH[1]}" | sort | paste -sd ' ')
        got=$(completions brindle $command "$name" '')
        [ "$got" = "$wanted" ] || fail "brindle $command $name: offered '$got', the help names '$wanted'"
      fi
    done
  done < <("$brindle" $command --help | awk '/^Options:$/ { on = 1; next } on && /^$/ { exit } on && /^ +-/')
done

# Every encoding offered is one the command takes.
for label in $_brindle_encodings; do
  "$brindle" info --encoding "$label" page.html >/dev/null 2>&1 || fail "brindle refuses the offered encoding $label"
done

[ "$failures" -eq 0 ] || exit 1
echo "the completion offers the commands, the options and the values of brindle's help"
