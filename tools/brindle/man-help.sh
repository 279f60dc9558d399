#!/bin/sh
# Stands in for the brindle command when help2man makes its manual page: with --help it prints the command's own
# help, with the usage of each command added to the usage lines (the page's synopsis) and, after it, a section of
# each command's help, named "*brindle COMMAND*" as help2man names its sections. A command's usage is left out of
# its section (the synopsis has it), its positionals are called arguments and its options keep a heading of their
# own (a bare "Options:" would move them to the page's OPTIONS), and its closing text is left out when it is the
# main help's. The commands are those the main help lists, so a new command needs no change here.
# usage: man-help.sh BRINDLE --help|--version
set -eu
brindle=$1
# help2man makes an option bold when its names are separated by ", ", as in "-o, --output".
spaced() { sed 's/^\(  *-[A-Za-z0-9]\),--/\1, --/'; }
if [ "${2:-}" != --help ]; then
  exec "$brindle" "${2:-}"
fi

main=$("$brindle" --help | spaced)
commands=$(printf '%s\n' "$main" | awk '/^Subcommands:$/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
# The main help's closing text: its last paragraph, unless that is the list of commands.
footer=$(printf '%s\n' "$main" | awk 'BEGIN { RS = "" } { last = $0 } END { if (last !~ /^Subcommands:/) print last }')

# The description, the usage lines and the closing text, which help2man puts in DESCRIPTION and SYNOPSIS.
printf '%s\n' "$main" | awk '/^Usage:/ { exit } { print }'
printf '%s\n' "$main" | grep '^Usage:'
for command in $commands; do
  "$brindle" "$command" --help | sed -n 's/^Usage: /  or:  /p'
done
if [ -n "$footer" ]; then
  printf '\n%s\n' "$footer"
fi

# The options of brindle itself, and the list of commands as a section of its own.
printf '\n'
printf '%s\n' "$main" | awk '/^Options:$/ { on = 1 } on && /^$/ { exit } on { print }'
printf '\n*Commands*\n'
printf '%s\n' "$main" | awk '/^Subcommands:$/ { on = 1; next } on && /^$/ { exit } on { print }'

for command in $commands; do
  printf '\n*brindle %s*\n' "$command"
  "$brindle" "$command" --help | spaced | awk -v command="$command" -v footer="$footer" '
    BEGIN { RS = ""; ORS = "\n\n" }
    $0 == footer { next }
    /^Positionals:\n/ { sub(/^Positionals:/, "Arguments:") }
    /^Options:\n/ { sub(/^Options:/, "Options of brindle " command ":") }
    { sub(/\nUsage: [^\n]*/, ""); sub(/^Usage: [^\n]*\n?/, ""); if ($0 != "") print }'
done
