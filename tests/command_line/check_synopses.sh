#!/usr/bin/env bash
# Each program's synopsis is one text in the three places a user reads it:
# its --help, the SYNOPSIS of its man page and its block in the README
# (the same words, spaces aside; --help names the values in capitals, the
# man page and the README in italics and small letters). And each option
# --help lists is one the man page's OPTIONS explain, and the other way
# round. sohc_stats takes no options: its man page and the README agree.
#   tests/command_line/check_synopses.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(realpath "${1:?usage: check_synopses.sh SOURCE_DIR BUILD_DIR}")
build=$(realpath "${2:?usage: check_synopses.sh SOURCE_DIR BUILD_DIR}")
export LC_ALL=C MANWIDTH=4000
failed=0
fail() {
  echo "check_synopses: $*" >&2
  failed=1
}

# One form a line, spaces made single, small letters.
normal() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]\+/ /g' -e 's/ $//' | tr '[:upper:]' '[:lower:]'; }

help_synopsis() {  # program: the forms --help begins with
  "$build/$1" --help | awk '
    /^Usage: / { sub(/^Usage: /, ""); print; going = 1; next }
    going && /^       / { print; next }
    going { exit }' | normal
}
man_section() {  # program, section: its rendered lines
  man -l "$source/man/$1.1" 2>/dev/null | col -b |
    awk -v section="$2" '/^[A-Z]/ { inside = ($0 == section); next } inside'
}
man_synopsis() { man_section "$1" SYNOPSIS | grep -v '^[[:space:]]*$' | normal; }
readme_synopsis() {  # program: the code block under its heading, continued lines joined
  awk -v heading="## $1" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && /^```/ { if (block) exit; block = 1; next }
    block && /^[[:space:]]/ { line = line " " $0; next }
    block { if (line != "") print line; line = $0 }
    END { if (line != "") print line }' "$source/README.md" | normal
}
help_options() {  # program: the long options --help lists
  "$build/$1" --help | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+' | sort -u
}
man_options() {  # program: the long options its OPTIONS section explains
  man_section "$1" OPTIONS | grep -E '^       -' | grep -oE -- '--[a-z][a-z-]*' | sort -u
}

for program in sohc_batch sohc_quicklook; do
  [ -n "$(help_synopsis "$program")" ] || fail "$program: --help begins with no synopsis"
  [ "$(help_synopsis "$program")" = "$(man_synopsis "$program")" ] ||
    fail "$program: --help and $program(1)'s SYNOPSIS differ:
$(diff <(help_synopsis "$program") <(man_synopsis "$program"))"
  [ "$(help_synopsis "$program")" = "$(readme_synopsis "$program")" ] ||
    fail "$program: --help and the README differ:
$(diff <(help_synopsis "$program") <(readme_synopsis "$program"))"
  [ "$(help_options "$program")" = "$(man_options "$program")" ] ||
    fail "$program: the options of --help and of the man page's OPTIONS differ:
$(diff <(help_options "$program") <(man_options "$program"))"
  [ -n "$(help_options "$program")" ] || fail "$program: --help lists no option"
done
[ -n "$(man_synopsis sohc_stats)" ] || fail "sohc_stats(1) has no SYNOPSIS"
[ "$(man_synopsis sohc_stats)" = "$(readme_synopsis sohc_stats)" ] ||
  fail "sohc_stats: sohc_stats(1)'s SYNOPSIS and the README differ:
$(diff <(man_synopsis sohc_stats) <(readme_synopsis sohc_stats))"
[ "$failed" -eq 0 ] && echo "check_synopses: --help, the man pages and the README agree"
exit "$failed"
